// The exit status of a run over several files (info, check, a batch
// convert): the most serious status of any file. A file flic could not
// read, or whose output it could not write (1), outweighs a file read up
// to a damaged frame or cut short (3), which outweighs a whole one (0):
// status 3 then says that every file was read, and the damage is all
// there is to know; a status of 1 says that some file was not judged at
// all. Any other status (2, wrong usage) outweighs these three.
#pragma once

// The more serious of two statuses.
int worstStatus(int a, int b);
