#pragma once
// A try repeated with sleeps until it succeeds or the time runs out.

// Tries at once; while that fails and time remains, sleeps for the smaller of
// the remaining time and the step (the smaller of ms and 5), takes the step
// off the remaining time and tries again only if time still remains. So no
// try follows the last sleep, and ms 0 or less makes exactly one try.
// attempt() answers whether it succeeded; sleep(ms) suspends the caller.
template <class Attempt, class Sleep>
bool VTimedPoll(int ms, Attempt attempt, Sleep sleep)
{
    const int step = ms < 5 ? ms : 5;
    int remaining = ms;
    bool done = attempt();
    while (!done && remaining > 0) {
        sleep(remaining < step ? remaining : step);
        remaining -= step;
        if (remaining > 0)
            done = attempt();
    }
    return done;
}
