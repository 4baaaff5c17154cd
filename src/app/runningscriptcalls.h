// Keeps track of the script calls on the stack of a thread, so that nothing they use is deleted under them.
#pragma once

#include <functional>

// The script calls running in the calling thread (a call that sleeps or runs a program pumps events, and a
// window closed from those events must not be deleted under it). Script hosts report their outermost calls
// here; whoever deletes projects, windows or engines asks first, stops the running calls and comes back
// once they have returned.
class RunningScriptCalls
{
public:
    class Host
    {
    public:
        virtual ~Host() = default;
        // Ends the running call as soon as control is back in the script, and every wait inside it.
        virtual void stopCall() = 0;
    };

    // Host thread: the outermost call of pHost starts or has returned.
    static void enter(Host* pHost);
    static void leave(Host* pHost);

    // Whether a call of any host of this thread is on the stack.
    static bool any();
    // Stops every running call of this thread (the program is to end).
    static void stopAll();
    // When calls run: stops them all and runs fn, queued into the GUI thread, once the last has returned;
    // returns true. Otherwise returns false and does nothing: the caller goes on at once.
    static bool deferUntilReturned(std::function<void()> fn);
};
