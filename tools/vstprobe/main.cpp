/*
 * Turns Run's result into the process exit status.
 */
#include "VstProbe.h"

#include <iostream>

int main(int argc, char** argv)
{
    // Starting at argv + 1 leaves out the program name.
    return vstprobe::Run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
