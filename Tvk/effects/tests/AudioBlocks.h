#pragma once
// Audio blocks on a thread of their own, every millisecond, while the test's
// thread does the editor side's work (loads that stop the audio thread need
// one that runs).

#include "TestHost.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace brontel::test {

class AudioBlocks
{
public:
    AudioBlocks(TestHost& host, int frames)
        : m_thread([this, &host, frames] {
              while (!m_stop.load()) {
                  host.Render(frames);
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {
    }
    ~AudioBlocks() { Stop(); }
    AudioBlocks(const AudioBlocks&) = delete;
    AudioBlocks& operator=(const AudioBlocks&) = delete;
    void Stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace brontel::test
