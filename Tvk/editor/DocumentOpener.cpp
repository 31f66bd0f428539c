/*
 * Starts the desktop's opener for a file and brings both kinds of failure to one alert text. Open
 * alerts at once when the launch fails; a later non-zero status is pushed by the callback onto a
 * locked list, which ATC_Tick empties.
 */
#include "editor/DocumentOpener.h"

#include "application/VApplication.h"

#include "VCtrl/CStaticTimer.h"

#include "VFoundation/VProcessLauncher.h"

namespace {

// Five ticks of 40 ms: soon enough for an answer to a menu choice.
constexpr int kTickDivider = 5;

} // namespace

DocumentOpener::DocumentOpener() : m_failures(std::make_shared<Failures>())
{
    SetTickDivider(kTickDivider);
    VCtrl::CStaticTimer::RegisterCallback(this);
}

DocumentOpener::~DocumentOpener()
{
    VCtrl::CStaticTimer::UnregisterCallback(this);
}

bool DocumentOpener::Open(const VString& path)
{
    // The callback keeps its own copy, since it can run after the caller's path is gone. A null
    // buffer counts as empty text.
    const std::string file = path.Buffer() != nullptr ? path.Buffer() : "";
    // The reaper may tell after this object is gone: it holds the list, not us.
    std::weak_ptr<Failures> failures = m_failures;
    const bool started =
        VFoundation::VProcessLauncher::OpenWithDefaultApplication(file.c_str(), [failures, file](int status) {
            if (status == 0)
                return;
            if (std::shared_ptr<Failures> list = failures.lock()) {
                std::lock_guard<std::mutex> guard(list->lock);
                list->paths.push_back(file);
            }
        });
    if (!started)
        VApplication::AlertBox("%s", FailureText(file).c_str());
    return started;
}

void DocumentOpener::ATC_Tick()
{
    std::vector<std::string> failed;
    {
        // Swapped out under the lock and shown after it, so an open alert never holds up the
        // callback's push.
        std::lock_guard<std::mutex> guard(m_failures->lock);
        failed.swap(m_failures->paths);
    }
    for (const std::string& path : failed)
        VApplication::AlertBox("%s", FailureText(path).c_str());
}

std::string DocumentOpener::FailureText(const std::string& path)
{
    // "/docs/manual.html" gives the name "manual.html" and the folder "/docs"; a bare
    // "manual.html" gives the folder ".".
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    return "Could not open \"" + name + "\": no web browser or other application to show it was found. The file is in " +
           folder + ".";
}
