// 1 while a progress bar stands on stderr without its line ended: a signal
// handler that writes a message ends the line first.
#pragma once

#include <csignal>

inline volatile std::sig_atomic_t terminalLineOpen = 0;
