/*
 * Passes the arguments to skinview::Main and returns its exit status.
 */
#include "SkinView.h"

int main(int argc, char** argv)
{
    return skinview::Main(argc, argv);
}
