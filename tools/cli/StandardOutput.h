// Standard output of the commands that print (info, check, help): flushed
// after each file's lines, so that a write that fails is seen with its
// reason, and the run fails (status 1) when anything was lost.
#pragma once

// Flushes stdout, keeping the reason of the first write that failed.
void flushStandardOutput();

// 0 when everything printed went out; else the first failure's errno (EIO
// when the stream gave none).
int standardOutputFailure();
