// The signals that ask a program to end (SIGTERM from `kill` or a logout, SIGHUP when its
// terminal or session goes, SIGINT from Ctrl+C), turned into something its event loop can
// wait for, so that it ends when it is safe to.
#pragma once

namespace kavrel {

// Catches SIGTERM, SIGHUP and SIGINT, each but one the process was started ignoring (nohup's
// SIGHUP stays ignored). Every caught signal is written, as its number in one byte, to a
// pipe; the reading end is returned, non-blocking and closed on exec. -1 when no pipe could
// be made: the signals then keep their default action.
int CatchTerminationSignals();

// Reads the next signal number from that pipe; 0 when none is waiting.
int TakeTerminationSignal(int pipe);

// Ends the process as `signal` would have without the catching: its default action is
// restored and it is raised, so that whoever started the program sees it end by that signal.
[[noreturn]] void EndBySignal(int signal);

}  // namespace kavrel
