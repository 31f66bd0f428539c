#pragma once
// skinview: shows a skin file in a plain top-level X11 window and drives the
// GUI pass itself, as the standalone launcher will: it waits in poll on the
// library's connection and the next 40 ms deadline, then runs the X11
// stage (events, timer pass, painting, flush) under the UI lock. With a
// shot it writes the window as PNG after so many timer passes and exits.

#include "VCtrl/Ctrl.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace VCtrl {
class CtrlRootVstGui;
}

namespace skinview {

struct Options
{
    std::string skin;
    int width = 0;  // 0: the skin's own size
    int height = 0;
    int passes = -1;  // -1: until the window is closed
    std::string shot;
};

// False with a message for arguments that make no sense.
bool ParseArguments(int argc, const char* const* argv, Options& options, std::string& error);

// A control for test skins that records what reaches it ("down x y m",
// "up x y m", "key k m", ...) and takes the focus when pressed, as a text
// field would.
class SkinViewProbe : public VCtrl::Ctrl
{
    V_DECLARE_CLASS(SkinViewProbe)
public:
    SkinViewProbe();
    static SkinViewProbe* New() { return new SkinViewProbe(); }

    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonDown(const SPoint& point, int modifiers) override;
    bool OnKeyDown(int key, int modifiers) override;
    bool OnKeyUp(int key, int modifiers) override;
    using VCtrl::Ctrl::Draw;
    void Draw(VCtrl::IGraphicsContext& context) override;

    // Every probe's records, "name: record", oldest first.
    static std::vector<std::string>& Log();

private:
    void Record(const char* what, int a, int b, int c);
    bool m_bPressed = false;
};

class SkinViewer
{
public:
    SkinViewer();
    ~SkinViewer();
    SkinViewer(const SkinViewer&) = delete;
    SkinViewer& operator=(const SkinViewer&) = delete;

    // Loads the skin, opens the window and attaches the root.
    bool Open(const Options& options, std::string& error);
    // Open with the skin at its own size, then turns until the window has
    // been mapped and painted once (two passes).
    bool OpenPainted(const std::string& skin, std::string& error);
    // Waits for events or the next pass (at most maxWaitMs), then runs the
    // stage. False once the window has been closed.
    bool Turn(int maxWaitMs = 40);
    // Waits until the server has handled every request the viewer's
    // connection has made. Input faked on another connection is otherwise
    // free to overtake them: a click can meet a field the viewer already
    // destroyed, or keys a focus not yet moved.
    void Sync();
    // Timer passes run so far.
    int Passes() const;
    // Turns until the condition holds; false when it still fails after the
    // seconds given or once the window has closed.
    bool RunUntil(const std::function<bool()>& condition, int seconds = 5);
    // Turns until so many more timer passes have run (RunUntil's limit).
    void RunPasses(int passes);
    // The window's pixels as PNG.
    bool Shot(const std::string& path, std::string& error);
    // Runs until the passes are done (and the shot taken) or the window closes.
    int Run(const Options& options);
    void Close();

    unsigned long TopWindow() const;
    VCtrl::CtrlRootVstGui* Root() const;

    struct State;

private:
    State* m_state;
};

// The folder of the images the build draws for the skins that come with
// skinview; a skin's images are looked for there when they are not beside it.
const char* GeneratedImageFolder();

int Main(int argc, const char* const* argv);

} // namespace skinview
