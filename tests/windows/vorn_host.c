/* The host's side of the module boundary, in plain C.
 *
 * This program loads the module the way the host application does and
 * reaches it only through its two exports and the tables of its objects:
 * every operation is called by its place in the table, through a function
 * pointer of the host's calling convention (thiscall on 32-bit Windows), and
 * the stream handed to the module is a C struct whose first word points to a
 * table of 13 such functions. On 32-bit Windows each call through a table is
 * bracketed by reads of the stack pointer: a slot that pops another number
 * of arguments than the host pushed moves it by 4 bytes per argument.
 *
 * The same source builds natively (dlopen of the .so, no calling-convention
 * attribute): both builds print one digest line per file and frame on
 * standard output (CRC-32 of every row, of the palettes and of the stream
 * calls, and the attribute values other than addresses), so that the two
 * outputs can be compared line for line. Checks report to standard error;
 * the exit status is nonzero when one failed.
 *
 *   vorn_host --module PATH [--corpus DIR | --no-corpus]
 *
 * DIR (or the environment variable FLIC_CORPUS_DIR) is a folder of real
 * FLIC files, walked recursively in name order; without one the corpus part
 * is skipped with a message.
 */
#if defined(_WIN32)
#define __USE_MINGW_ANSI_STDIO 1
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
/* Feature macros take effect when the first system header is read, so this has to stay above the
   includes. In a strict C mode it is what makes the directory and stat declarations visible. */
#define _POSIX_C_SOURCE 200809L
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#endif

#include <inttypes.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32) && defined(__i386__)
/* The stack bracket needs 32-bit x86 Windows, because there the called function removes its
   arguments from the stack. Every other build, 64-bit Windows included, takes the empty definition
   below and compares nothing. */
#define THISCALL __attribute__((thiscall))
#define STACK_CHECKED 1
/* C has no member functions: GCC applies thiscall to plain function types
 * all the same (this in ECX, callee pops) but says so under -Wpedantic. */
#pragma GCC diagnostic ignored "-Wattributes"
#else
#define THISCALL
#define STACK_CHECKED 0
#endif

#if defined(__MINGW_PRINTF_FORMAT)
/* The format check has to follow the printf family in use. With the ANSI stdio switch set at the
   top, MinGW's macro names that family, so the compiler accepts the inttypes.h conversions used in
   the messages. */
#define PRINTF_LIKE(f, a) __attribute__((format(__MINGW_PRINTF_FORMAT, f, a)))
#else
#define PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))
#endif

/* ------------------------------------------------------------------------ */
/* Checks                                                                    */

static unsigned failures;
/* Printed in brackets by failAt and stackFault. Each group of checks sets it first, so that a
   failure raised in a shared helper such as digestFrame can be traced to the group that called it. */
static const char* currentCase = "";

/* Reports and counts, then returns, so the checks after a failed one still run. Code that needs a
   non-null result therefore has to test it again after its CHECK. main turns the count into the
   exit status. */
static void PRINTF_LIKE(2, 3) failAt(int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  fprintf(stderr, "FAIL [%s] line %d: ", currentCase, line);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  va_end(args);
  ++failures;
}

/* The condition is evaluated exactly once, so it may contain calls that change the reader or the
   stream. The message arguments are evaluated only after a failure, when the stream log already
   holds the calls made by the condition. The do/while form makes it one statement, which the
   unbraced if/else in checkVersionRecord relies on. */
#define CHECK(condition, ...)                        \
  do {                                               \
    if (!(condition)) failAt(__LINE__, __VA_ARGS__); \
  } while (0)

/* ------------------------------------------------------------------------ */
/* CRC-32 (the reflected polynomial of zlib and PNG)                         */

static uint32_t crcTable[256];

/* Has to run before the first crcAdd. With the table still zero the digests would be meaningless,
   and streamRecord computes a CRC on every stream call. main calls it ahead of loading the module. */
static void crcInit(void) {
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    crcTable[n] = c;
  }
}

/* Continues a CRC: start from 0, pass the last result back in. */
static uint32_t crcAdd(uint32_t crc, const void* bytes, size_t count) {
  const uint8_t* p = bytes;
  /* The running value is kept inverted inside the loop and inverted back on return. The two
     inversions cancel between calls, so feeding "ab" and then "c" gives the same result as feeding
     "abc" at once. */
  uint32_t c = ~crc;
  for (size_t i = 0; i < count; ++i) c = crcTable[(c ^ p[i]) & 0xFFu] ^ (c >> 8);
  return ~c;
}

/* ------------------------------------------------------------------------ */
/* The host's stream: memory-backed, recording every call                   */

typedef struct HostStream HostStream;

/* The order of the members is the contract: the module finds a function by its place, counted from
   1, and not by its name. Open is place 7, beginAccess 8, read 9, seek 11, endAccess 12 and close
   13. Moving a member changes which function the module calls. */
typedef struct HostStreamTable {
  int32_t(THISCALL* reserved1)(HostStream* self);
  int32_t(THISCALL* reserved2)(HostStream* self);
  int32_t(THISCALL* reserved3)(HostStream* self);
  int32_t(THISCALL* reserved4)(HostStream* self);
  int32_t(THISCALL* reserved5)(HostStream* self);
  int32_t(THISCALL* reserved6)(HostStream* self);
  int32_t(THISCALL* open)(HostStream* self, int32_t mode);
  int32_t(THISCALL* beginAccess)(HostStream* self);
  uint32_t(THISCALL* read)(HostStream* self, void* buffer, uint32_t count);
  int32_t(THISCALL* reserved10)(HostStream* self);
  void(THISCALL* seek)(HostStream* self, uint32_t position, uint32_t origin);
  void(THISCALL* endAccess)(HostStream* self);
  void(THISCALL* close)(HostStream* self);
} HostStreamTable;

/* Catches a member added or removed by accident. It can't notice two members that changed places,
   since the size stays the same. */
_Static_assert(sizeof(HostStreamTable) == 13 * sizeof(void (*)(void)),
               "the stream's table has 13 places");

enum { kLogCapacity = 4096 };

struct HostStream {
  const HostStreamTable* table; /* first word, where the module looks for it */
  const uint8_t* data;
  size_t size;
  /* May lie beyond size after a seek; streamRead then delivers nothing. */
  size_t position;
  /* What streamOpen and streamBeginAccess answer. streamInit sets both to 1, and a test that wants
     a refusal sets the field to 0 afterwards. */
  int32_t openResult;
  int32_t beginAccessResult;
  /* The calls since the last streamForget, as text ("open(0) read(128)=128").
   * The text is cut at the capacity; the CRC covers every call. */
  char log[kLogCapacity];
  size_t logLength;
  uint32_t logCrc;
  unsigned calls;
  unsigned unexpected; /* calls of places the module never uses */
};

/* Appends one call to the record that the tests compare. Entries are joined by single spaces, so
   open followed by a full header read becomes "open(0) read(128)=128". The separator depends on
   the number of calls and not on the text length, which keeps the CRC independent of whether an
   entry still fitted into the text. */
static void PRINTF_LIKE(2, 3) streamRecord(HostStream* s, const char* format, ...) {
  char entry[96];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(entry, sizeof entry, format, args);
  va_end(args);
  size_t length = n < 0 ? 0 : (size_t)n;
  /* vsnprintf returns the length the text would have needed, not what it stored. Without this
     limit the CRC and the copy below would read past the 96-byte entry; a longer text counts as
     its first 95 characters. */
  if (length >= sizeof entry) length = sizeof entry - 1;
  if (s->calls != 0) s->logCrc = crcAdd(s->logCrc, " ", 1);
  s->logCrc = crcAdd(s->logCrc, entry, length);
  size_t need = length + (s->calls != 0 ? 1 : 0);
  /* An entry is stored whole or left out, and the strict comparison keeps a byte for the
     terminator. With 4090 characters in the log, a need of 5 still fits and puts the terminator at
     index 4095, the last one; a need of 6 does not. The CRC and the call count go on either way. */
  if (s->logLength + need < kLogCapacity) {
    if (s->calls != 0) s->log[s->logLength++] = ' ';
    memcpy(s->log + s->logLength, entry, length);
    s->logLength += length;
    s->log[s->logLength] = '\0';
  }
  ++s->calls;
}

/* The seven reserved functions work alike: they count the call as unexpected, record the place
   number and answer 0. A use of one is thus seen both by the tests of the unexpected counter and
   by those that compare the log. */
static int32_t THISCALL streamReserved1(HostStream* s) {
  ++s->unexpected;
  streamRecord(s, "place1");
  return 0;
}
static int32_t THISCALL streamReserved2(HostStream* s) {
  ++s->unexpected;
  streamRecord(s, "place2");
  return 0;
}
static int32_t THISCALL streamReserved3(HostStream* s) {
  ++s->unexpected;
  streamRecord(s, "place3");
  return 0;
}
static int32_t THISCALL streamReserved4(HostStream* s) {
  ++s->unexpected;
  streamRecord(s, "place4");
  return 0;
}
static int32_t THISCALL streamReserved5(HostStream* s) {
  ++s->unexpected;
  streamRecord(s, "place5");
  return 0;
}
static int32_t THISCALL streamReserved6(HostStream* s) {
  ++s->unexpected;
  streamRecord(s, "place6");
  return 0;
}
static int32_t THISCALL streamReserved10(HostStream* s) {
  ++s->unexpected;
  streamRecord(s, "place10");
  return 0;
}

static int32_t THISCALL streamOpen(HostStream* s, int32_t mode) {
  streamRecord(s, "open(%" PRId32 ")", mode);
  /* A successful open rewinds the stream. A refused one leaves the position where it was. */
  if (s->openResult != 0) s->position = 0;
  return s->openResult;
}

static int32_t THISCALL streamBeginAccess(HostStream* s) {
  streamRecord(s, "beginAccess");
  return s->beginAccessResult;
}

static uint32_t THISCALL streamRead(HostStream* s, void* buffer, uint32_t count) {
  /* A position at or past the end gives 0; a plain subtraction would wrap round to a huge count. A
     100-byte stream asked for 128 bytes at position 0 delivers 100 and logs "read(128)=100". */
  size_t n = s->position < s->size ? s->size - s->position : 0;
  if (n > count) n = count;
  /* An empty corpus file has a null data pointer, because its Buffer never allocated anything.
     Skipping the copy for zero bytes keeps that pointer away from memcpy. */
  if (n != 0) memcpy(buffer, s->data + s->position, n);
  s->position += n;
  streamRecord(s, "read(%" PRIu32 ")=%u", count, (unsigned)n);
  return (uint32_t)n;
}

/* The position is taken as absolute and stored without a range check. Any origin but 0 is counted
   as unexpected, which the tests of that counter report. */
static void THISCALL streamSeek(HostStream* s, uint32_t position, uint32_t origin) {
  streamRecord(s, "seek(%" PRIu32 ",%" PRIu32 ")", position, origin);
  if (origin != 0) ++s->unexpected;
  s->position = position;
}

static void THISCALL streamEndAccess(HostStream* s) { streamRecord(s, "endAccess"); }

static void THISCALL streamClose(HostStream* s) { streamRecord(s, "close"); }

static const HostStreamTable hostStreamTable = {
    streamReserved1, streamReserved2, streamReserved3,   streamReserved4, streamReserved5,
    streamReserved6, streamOpen,      streamBeginAccess, streamRead,      streamReserved10,
    streamSeek,      streamEndAccess, streamClose,
};

/* Starts a new record without disturbing the stream itself. The position stays, so it can be
   called between two steps of an animation, and so do the prepared answers. The unexpected counter
   also stays, so one check at the end covers everything since streamInit. */
static void streamForget(HostStream* s) {
  s->log[0] = '\0';
  s->logLength = 0;
  s->logCrc = 0;
  s->calls = 0;
}

/* Borrows the bytes without copying them, so they have to outlive the last read through this
   stream. The stream itself has to outlive its readers, because destroying a reader calls close on
   it. */
static void streamInit(HostStream* s, const uint8_t* data, size_t size) {
  memset(s, 0, sizeof *s);
  s->table = &hostStreamTable;
  s->data = data;
  s->size = size;
  s->openResult = 1;
  s->beginAccessResult = 1;
}

static int logStartsWith(const HostStream* s, const char* prefix) {
  return strncmp(s->log, prefix, strlen(prefix)) == 0;
}

/* Looks at the stored text alone, so it suits logs that stay below the capacity, such as those of
   the small generated files. */
static int logEndsWith(const HostStream* s, const char* suffix) {
  size_t n = strlen(suffix);
  return s->logLength >= n && strcmp(s->log + s->logLength - n, suffix) == 0;
}

/* ------------------------------------------------------------------------ */
/* Calls by table place                                                      */

typedef struct VornPair {
  uint32_t first;
  uint32_t second;
} VornPair;

/* Carries either a number or an address, depending on the tag: the compression text and the colour
   map are answered as pointers. It therefore has the width of a pointer and grows to 64 bits in a
   64-bit native build. */
typedef uintptr_t VornCell; /* 32 bits on the host's platform */

typedef void (*AnyFunction)(void);

/* Follows the object's first word to its table. Places count from 1, as in the tests and messages,
   so place 9 is table[8]. The object must not be null, and the caller has to cast the result to
   the signature that belongs to the place. */
static AnyFunction tablePlace(void* object, unsigned place) {
  AnyFunction const* table = *(AnyFunction const* const*)object;
  return table[place - 1];
}

/* Ends the program with status 2 instead of counting a failure, since further calls through a
   table of another layout would prove nothing. The sign tells the direction: +4 means that the
   callee removed one argument more than was pushed, -4 one fewer. */
static void stackFault(const char* interfaceName, unsigned place, intptr_t moved) {
  fprintf(stderr,
          "FAIL [%s] %s place %u: the stack pointer moved by %+" PRIdPTR
          " bytes across the call (the operation there takes another number of arguments)\n",
          currentCase, interfaceName, place, moved);
  fprintf(stderr, "FAIL: stopping, the layout of the module's table does not match the host's\n");
  fflush(stderr);
  exit(2);
}

#if STACK_CHECKED
#define READ_SP(v) __asm__ volatile("movl %%esp, %0" : "=r"(v))
#define WRITE_SP(v) __asm__ volatile("movl %0, %%esp" : : "r"(v))
#else
/* Without a stack check both reads give 0, so the comparison in THROUGH_TABLE is always equal and
   stackFault is not reached. */
#define READ_SP(v) ((v) = 0)
#define WRITE_SP(v) ((void)(v))
#endif

/* Runs `call` (a statement through a table place) between two reads of the
 * stack pointer. On a mismatch the pointer is put back, so that this frame
 * can still report, and the program stops. */
#define THROUGH_TABLE(interfaceName, place, call)                         \
  do {                                                                    \
    uintptr_t spBefore_, spAfter_;                                        \
    READ_SP(spBefore_);                                                   \
    call;                                                                 \
    READ_SP(spAfter_);                                                    \
    if (spBefore_ != spAfter_) {                                          \
      WRITE_SP(spBefore_);                                                \
      stackFault(interfaceName, place, (intptr_t)(spAfter_ - spBefore_)); \
    }                                                                     \
  } while (0)

/* One function per signature; each takes the object and the place. */
typedef void*(THISCALL* FnDestroy)(void* self, uint32_t flags);
typedef int32_t(THISCALL* FnProbe)(void* self, HostStream* stream, const char* name);
typedef void*(THISCALL* FnNewReader)(void* self, HostStream* stream);
typedef const char*(THISCALL* FnText)(void* self);
typedef const char* const*(THISCALL* FnTextList)(void* self);
typedef int32_t(THISCALL* FnInt0)(void* self);
typedef int32_t(THISCALL* FnInt1)(void* self, uint32_t a);
typedef int32_t(THISCALL* FnInt2)(void* self, uint32_t a, uint32_t b);
typedef int32_t(THISCALL* FnInt3)(void* self, uint32_t a, uint32_t b, uint32_t c);
typedef void(THISCALL* FnVoid0)(void* self);
typedef int32_t(THISCALL* FnSigned1)(void* self, int32_t a);
typedef int32_t(THISCALL* FnReadRow)(void* self, int32_t row, void* destination);
typedef int32_t(THISCALL* FnGetAttribute)(void* self, uint32_t tag, VornCell* out);
typedef int32_t(THISCALL* FnRequestAttribute)(void* self, uint32_t tag, const uint32_t* value);
/* The 8-byte result travels through storage that the caller passes as an argument, and the
   function answers the address of that same storage. checkReaderPlaces tests both the address and
   the contents. */
typedef VornPair*(THISCALL* FnPair)(void* self, VornPair* result);

static const char kAnalyzer[] = "analyzer";
static const char kReader[] = "reader";

/* This and the other wrappers that use THROUGH_TABLE are kept out of line, so each table call has
   a small frame of its own and a displaced stack pointer is put back before a larger function uses
   it. The tests pass 1 as flags and expect the object's own address back; that address is only
   good for comparing, as the object is gone. */
static __attribute__((noinline)) void* callDestroy(const char* who, void* o, uint32_t flags) {
  FnDestroy f = (FnDestroy)tablePlace(o, 1);
  void* r;
  THROUGH_TABLE(who, 1, r = f(o, flags));
  return r;
}

/* The checks expect 2 for a recognised file and 0 otherwise. A probe reads six bytes from the
   current position and leaves the stream behind them, so the caller has to rewind before it probes
   again or creates a reader. */
static __attribute__((noinline)) int32_t callProbe(void* o, HostStream* s, const char* name) {
  FnProbe f = (FnProbe)tablePlace(o, 2);
  int32_t r;
  THROUGH_TABLE(kAnalyzer, 2, r = f(o, s, name));
  return r;
}

/* Creating a reader is expected to make no stream call. The reader keeps using the stream it is
   given here, from readerOpen until its destruction. */
static __attribute__((noinline)) void* callNewReader(void* o, HostStream* s) {
  FnNewReader f = (FnNewReader)tablePlace(o, 3);
  void* r;
  THROUGH_TABLE(kAnalyzer, 3, r = f(o, s));
  return r;
}

static __attribute__((noinline)) const char* callText(void* o, unsigned place) {
  FnText f = (FnText)tablePlace(o, place);
  const char* r;
  THROUGH_TABLE(kAnalyzer, place, r = f(o));
  return r;
}

static __attribute__((noinline)) const char* const* callTextList(void* o, unsigned place) {
  FnTextList f = (FnTextList)tablePlace(o, place);
  const char* const* r;
  THROUGH_TABLE(kAnalyzer, place, r = f(o));
  return r;
}

/* Takes the interface name as a parameter because both the analyzer and the reader have places of
   this signature; the name only serves the message of stackFault. */
static __attribute__((noinline)) int32_t callInt0(const char* who, void* o, unsigned place) {
  FnInt0 f = (FnInt0)tablePlace(o, place);
  int32_t r;
  THROUGH_TABLE(who, place, r = f(o));
  return r;
}

static __attribute__((noinline)) int32_t callInt1(const char* who, void* o, unsigned place,
                                                  uint32_t a) {
  FnInt1 f = (FnInt1)tablePlace(o, place);
  int32_t r;
  THROUGH_TABLE(who, place, r = f(o, a));
  return r;
}

static __attribute__((noinline)) int32_t callInt2(const char* who, void* o, unsigned place,
                                                  uint32_t a, uint32_t b) {
  FnInt2 f = (FnInt2)tablePlace(o, place);
  int32_t r;
  THROUGH_TABLE(who, place, r = f(o, a, b));
  return r;
}

static __attribute__((noinline)) int32_t callInt3(void* o, unsigned place, uint32_t a, uint32_t b,
                                                  uint32_t c) {
  FnInt3 f = (FnInt3)tablePlace(o, place);
  int32_t r;
  THROUGH_TABLE(kReader, place, r = f(o, a, b, c));
  return r;
}

/* There is no answer to compare, so a test sees the effect of such a call in the stream log alone. */
static __attribute__((noinline)) void callVoid0(void* o, unsigned place) {
  FnVoid0 f = (FnVoid0)tablePlace(o, place);
  THROUGH_TABLE(kReader, place, f(o));
}

/* Reader places with their names, so that the tests read as the host's code. */
static __attribute__((noinline)) int32_t readerOpen(void* o, int32_t mode) {
  FnSigned1 f = (FnSigned1)tablePlace(o, 2);
  int32_t r;
  THROUGH_TABLE(kReader, 2, r = f(o, mode));
  return r;
}

static void readerClose(void* o) { callVoid0(o, 3); }
static int32_t readerBeginAccess(void* o) { return callInt0(kReader, o, 4); }
static void readerEndAccess(void* o) { callVoid0(o, 5); }

/* The tests expect the number of the frame now held, so stepping through three frames from the
   first answers 2, 3 and then 1. The answer is 0 when the stream refuses access. */
static __attribute__((noinline)) int32_t readerAdvance(void* o, int32_t frames) {
  FnSigned1 f = (FnSigned1)tablePlace(o, 8);
  int32_t r;
  THROUGH_TABLE(kReader, 8, r = f(o, frames));
  return r;
}

/* The destination has to hold one full row of the picture that is selected at the moment, image or
   stamp. digestRows and rowEquals add guard bytes behind it to notice a longer write. */
static __attribute__((noinline)) int32_t readerReadRow(void* o, int32_t row, void* destination) {
  FnReadRow f = (FnReadRow)tablePlace(o, 9);
  int32_t r;
  THROUGH_TABLE(kReader, 9, r = f(o, row, destination));
  return r;
}

static __attribute__((noinline)) int32_t readerGetAttribute(void* o, uint32_t tag, VornCell* out) {
  FnGetAttribute f = (FnGetAttribute)tablePlace(o, 11);
  int32_t r;
  THROUGH_TABLE(kReader, 11, r = f(o, tag, out));
  return r;
}

/* The value is passed by address. A request for ImageWidth selects which picture the row and
   attribute calls describe from then on: 0 asks for the stamp, the image's own width for the
   image. */
static __attribute__((noinline)) int32_t readerRequestAttribute(void* o, uint32_t tag,
                                                                const uint32_t* value) {
  FnRequestAttribute f = (FnRequestAttribute)tablePlace(o, 14);
  int32_t r;
  THROUGH_TABLE(kReader, 14, r = f(o, tag, value));
  return r;
}

static __attribute__((noinline)) VornPair* readerPlace16(void* o, VornPair* result) {
  FnPair f = (FnPair)tablePlace(o, 16);
  VornPair* r;
  THROUGH_TABLE(kReader, 16, r = f(o, result));
  return r;
}

/* ------------------------------------------------------------------------ */
/* Loading the module                                                        */

typedef const char* (*FnIdentify)(int32_t selector);
/* The two exports are ordinary functions without the THISCALL attribute, so they are called
   directly and not through THROUGH_TABLE. */
typedef void* (*FnNewAnalyzer)(void);

typedef struct Module {
  FnIdentify identify;
  FnNewAnalyzer newAnalyzer;
#if defined(_WIN32)
  HMODULE handle;
#else
  void* handle;
#endif
} Module;

#if defined(_WIN32)

/* Replaces characters in place, so the length stays the same and the caller's buffer needs no
   spare room. */
static void toWindowsPath(char* path) {
  for (char* p = path; *p != '\0'; ++p)
    if (*p == '/') *p = '\\';
}

static int loadModule(const char* path, Module* m) {
  char windowsPath[MAX_PATH];
  snprintf(windowsPath, sizeof windowsPath, "%s", path);
  toWindowsPath(windowsPath);
  m->handle = LoadLibraryA(windowsPath);
  if (m->handle == NULL) {
    fprintf(stderr, "FAIL: LoadLibrary(%s) failed, error %lu\n", windowsPath,
            (unsigned long)GetLastError());
    return 0;
  }
  /* The step through AnyFunction avoids the compiler's warning about casting between unlike
     function types: GCC accepts void (*)(void) as a neutral type for such casts. */
  m->identify = (FnIdentify)(AnyFunction)GetProcAddress(m->handle, "moduleIdentify");
  m->newAnalyzer = (FnNewAnalyzer)(AnyFunction)GetProcAddress(m->handle, "newVornFileAnalyzer");
  return m->identify != NULL && m->newAnalyzer != NULL;
}

/* The tables, code and constant texts of the objects live in the module, so every object has to be
   destroyed and every text finished with before this call. */
static void unloadModule(Module* m) { FreeLibrary(m->handle); }

/* The export table as the host reads it: both names at ordinals 1 and 2 and
 * nothing at 3. */
static void checkExportsByOrdinal(const Module* m) {
  currentCase = "exports";
  FARPROC byOrdinal1 = GetProcAddress(m->handle, MAKEINTRESOURCEA(1));
  FARPROC byOrdinal2 = GetProcAddress(m->handle, MAKEINTRESOURCEA(2));
  FARPROC byOrdinal3 = GetProcAddress(m->handle, MAKEINTRESOURCEA(3));
  /* Looking a function up by name and by ordinal has to give the same address; comparing addresses
     proves that both entries lead to one function without calling it. */
  CHECK((AnyFunction)byOrdinal1 == (AnyFunction)m->identify, "ordinal 1 is not moduleIdentify");
  CHECK((AnyFunction)byOrdinal2 == (AnyFunction)m->newAnalyzer,
        "ordinal 2 is not newVornFileAnalyzer");
  CHECK(byOrdinal3 == NULL, "the module exports something at ordinal 3");
  CHECK(GetProcAddress(m->handle, "DllMain") == NULL, "DllMain is exported");

  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(m->handle, path, sizeof path);
  CHECK(n > 0, "GetModuleFileName failed");
  const char* base = strrchr(path, '\\');
  /* The part behind the last backslash, or the whole path when there is none. The comparison below
     ignores case, as Windows file names do. */
  base = base != NULL ? base + 1 : path;
  CHECK(_stricmp(base, "dovezuzada70.dll") == 0, "the module file is named %s", base);
  /* Loading again gives the same module: DllMain ran once and answered TRUE. */
  HMODULE again = LoadLibraryA(path);
  CHECK(again == m->handle, "a second LoadLibrary gave another handle");
  /* The second load raised the module's reference count. Giving it back here leaves the count as
     loadModule set it, so the single FreeLibrary in unloadModule matches. */
  if (again != NULL) FreeLibrary(again);
}

/* Looks up one text in the string table whose name is made of a language and a code page in hex
   digits. The pointer returned points into the record, so it is valid until checkVersionRecord
   frees that block. A missing entry gives NULL. */
static const char* versionString(const void* record, const char* name) {
  char query[128];
  snprintf(query, sizeof query, "\\StringFileInfo\\040904e4\\%s", name);
  void* value = NULL;
  UINT length = 0;
  if (!VerQueryValueA(record, query, &value, &length) || value == NULL) return NULL;
  return value;
}

static void checkVersionRecord(const Module* m) {
  currentCase = "version record";
  char path[MAX_PATH];
  GetModuleFileNameA(m->handle, path, sizeof path);
  DWORD ignored = 0;
  /* A size of 0 means that there is no record to read, so the function reports that and leaves
     before allocating. */
  DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  CHECK(size != 0, "no version record (error %lu)", (unsigned long)GetLastError());
  if (size == 0) return;
  void* record = malloc(size);
  if (record == NULL || !GetFileVersionInfoA(path, 0, size, record)) {
    CHECK(0, "GetFileVersionInfo failed");
    free(record);
    return;
  }

  /* Each row fills either value or contains, and the loop chooses the comparison by whether value
     is null. A new row with both null would hand a null pointer to strstr. */
  static const struct {
    const char* name;
    const char* value; /* exact text, or NULL when only `contains` is checked */
    const char* contains;
  } expected[] = {
      {"FileDescription", "FLI/FLC Reader DLL", NULL},
      {"FileVersion", "7,0,0,36", NULL},
      {"ProductVersion", "7,0,0,36", NULL},
      {"InternalName", "dovezuzada", NULL},
      {"OriginalFilename", "dovezuzada.dll", NULL},
      {"CompanyName", NULL, "Quelvar"},
      {"ProductName", NULL, "VORN"},
      {"LegalCopyright", NULL, "Quelvar"},
  };
  for (size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i) {
    const char* text = versionString(record, expected[i].name);
    CHECK(text != NULL, "no %s in the string table 040904e4", expected[i].name);
    if (text == NULL) continue;
    if (expected[i].value != NULL)
      CHECK(strcmp(text, expected[i].value) == 0, "%s is \"%s\"", expected[i].name, text);
    else
      CHECK(strstr(text, expected[i].contains) != NULL, "%s \"%s\" does not name %s",
            expected[i].name, text, expected[i].contains);
  }

  VS_FIXEDFILEINFO* fixed = NULL;
  UINT length = 0;
  CHECK(VerQueryValueA(record, "\\", (void**)&fixed, &length) && fixed != NULL,
        "no fixed version information");
  if (fixed != NULL) {
    CHECK(fixed->dwSignature == 0xFEEF04BDu, "bad signature of the fixed version information");
    /* The four version numbers are packed as 16-bit halves. 0x00070000 is 7 and 0, 0x00000024 is 0
       and 36, the same version as the text "7,0,0,36" in the string table. A version change has to
       be made in both forms here. */
    CHECK(fixed->dwFileVersionMS == 0x00070000u && fixed->dwFileVersionLS == 0x00000024u,
          "FILEVERSION is %lx.%lx", (unsigned long)fixed->dwFileVersionMS,
          (unsigned long)fixed->dwFileVersionLS);
    CHECK(fixed->dwProductVersionMS == 0x00070000u && fixed->dwProductVersionLS == 0x00000024u,
          "PRODUCTVERSION is %lx.%lx", (unsigned long)fixed->dwProductVersionMS,
          (unsigned long)fixed->dwProductVersionLS);
    CHECK(fixed->dwFileType == VFT_DLL, "the file type is not VFT_DLL");
  }
  free(record);
}

#else

static int loadModule(const char* path, Module* m) {
  /* RTLD_NOW resolves the module's symbols at once, so an undefined one is reported here and not
     in the middle of a check. RTLD_LOCAL keeps its names out of the lookups of libraries loaded
     later. */
  m->handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (m->handle == NULL) {
    fprintf(stderr, "FAIL: dlopen(%s): %s\n", path, dlerror());
    return 0;
  }
  /* POSIX hands functions out as data pointers; copy the bits across. */
  void* identify = dlsym(m->handle, "moduleIdentify");
  void* newAnalyzer = dlsym(m->handle, "newVornFileAnalyzer");
  if (identify == NULL || newAnalyzer == NULL) return 0;
  memcpy(&m->identify, &identify, sizeof identify);
  memcpy(&m->newAnalyzer, &newAnalyzer, sizeof newAnalyzer);
  return 1;
}

static void unloadModule(Module* m) { dlclose(m->handle); }

#endif

/* ------------------------------------------------------------------------ */
/* FLIC files written field by field                                         */

typedef struct Buffer {
  /* Null until the first byte is written. The makers return the struct by value and so hand this
     block to their caller, who frees it; main does this after the last reader has been destroyed. */
  uint8_t* bytes;
  size_t size;
  size_t capacity;
} Buffer;

/* The other put functions end here, so this is the one place where the buffer grows: 256 bytes at
   first, then doubled. Only the low byte of the value is stored, which lets put16 and put32 pass
   unmasked values. */
static void put8(Buffer* b, uint32_t v) {
  if (b->size == b->capacity) {
    b->capacity = b->capacity == 0 ? 256 : 2 * b->capacity;
    b->bytes = realloc(b->bytes, b->capacity);
    if (b->bytes == NULL) {
      fprintf(stderr, "FAIL: out of memory\n");
      exit(2);
    }
  }
  b->bytes[b->size++] = (uint8_t)(v & 0xFFu);
}
/* Low byte first, the byte order of FLIC files: 0xAF12 is written as 12 AF. */
static void put16(Buffer* b, uint32_t v) {
  put8(b, v);
  put8(b, v >> 8);
}
static void put32(Buffer* b, uint32_t v) {
  put16(b, v & 0xFFFFu);
  put16(b, v >> 16);
}
static void putRepeat(Buffer* b, uint32_t v, size_t count) {
  for (size_t i = 0; i < count; ++i) put8(b, v);
}
static void putList(Buffer* b, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) put8(b, bytes[i]);
}
#define PUT_BYTES(b, ...)                          \
  do {                                             \
    static const uint8_t bytes_[] = {__VA_ARGS__}; \
    putList(b, bytes_, sizeof bytes_);             \
  } while (0)
/* Overwrites four bytes that were already written and never extends the buffer, so the field has
   to be reserved with put32 first. */
static void patch32(Buffer* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->bytes[at + (size_t)i] = (uint8_t)(v >> (8 * i));
}

/* makeLoopedFlc and makeFli fill this struct by position, so reordering the members would silently
   change the files. In the looped file 3, 8, 4 are the frame count, the width and the height. */
typedef struct FlicHeaderFields {
  uint16_t magic, frames, width, height, depth, flags;
  uint32_t speed;
  uint16_t aspectX, aspectY;
  uint32_t frame1Offset;
} FlicHeaderFields;

/* The 128-byte file header; its size field is patched by endFile. */
static void putHeader(Buffer* b, const FlicHeaderFields* h) {
  put32(b, 0);         /*  0 file size */
  put16(b, h->magic);  /*  4 */
  put16(b, h->frames); /*  6 */
  put16(b, h->width);  /*  8 */
  put16(b, h->height); /* 10 */
  put16(b, h->depth);  /* 12 */
  put16(b, h->flags);  /* 14 */
  put32(b, h->speed);  /* 16 */
  putRepeat(b, 0, 18); /* 20..37 */
  put16(b, h->aspectX);
  put16(b, h->aspectY);
  putRepeat(b, 0, 38); /* 42..79 */
  /* Lands at byte 80, since the aspect fields end at 42 and 38 zero bytes follow. The remaining 44
     bytes bring the header from 84 to 128. */
  put32(b, h->frame1Offset);
  putRepeat(b, 0, 44); /* 84..127 */
}

/* Has to come after the last frame, because the size of the whole buffer becomes the size field at
   offset 0. */
static void endFile(Buffer* b) { patch32(b, 0, (uint32_t)b->size); }

/* Frame header: DWORD size, WORD 0xF1FA, WORD chunk count, 8 reserved bytes. */
static size_t beginFrame(Buffer* b, uint16_t chunks) {
  /* The start is kept as an offset and not as a pointer, because a later put8 may move the bytes
     when it reallocates. */
  size_t at = b->size;
  put32(b, 0);
  put16(b, 0xF1FA);
  put16(b, chunks);
  putRepeat(b, 0, 8);
  return at;
}
/* The size counts from the first byte of the frame, so its 16-byte header is included. The chunk
   count given to beginFrame isn't derived from what is written; the maker has to keep the two in
   step. */
static void endFrame(Buffer* b, size_t at) { patch32(b, at, (uint32_t)(b->size - at)); }

/* Chunk header: DWORD size (header included), WORD type. */
static size_t beginChunk(Buffer* b, uint16_t type) {
  size_t at = b->size;
  put32(b, 0);
  put16(b, type);
  return at;
}
/* The difference includes the six header bytes, so a chunk without data, such as BLACK in makeFli,
   gets a size of 6. */
static void endChunk(Buffer* b, size_t at) { patch32(b, at, (uint32_t)(b->size - at)); }

/* Two numbers occur twice: 16 is both FLI_COPY and FPS_COPY, 18 both PSTAMP and FPS_XLAT256. Which
   one is meant depends on the level: the FPS names are types inside a postage stamp, the others
   are chunks of a frame. */
enum {
  DELTA_FLC = 7,
  COLOR_256 = 4,
  COLOR_64 = 11,
  DELTA_FLI = 12,
  BLACK = 13,
  BYTE_RUN = 15,
  FLI_COPY = 16,
  PSTAMP = 18,
  FPS_COPY = 16,
  FPS_XLAT256 = 18
};

/* An FLC animation of 8 x 4 pixels, three frames and a ring frame. */
static Buffer makeLoopedFlc(void) {
  Buffer b = {0};
  const FlicHeaderFields h = {0xAF12, 3, 8, 4, 8, 3, 66, 5, 6, 128};
  putHeader(&b, &h);

  size_t f = beginFrame(&b, 3);
  size_t c = beginChunk(&b, COLOR_256);
  put16(&b, 1);        /* one packet */
  PUT_BYTES(&b, 0, 4); /* skip 0, four colours */
  PUT_BYTES(&b, 0, 0, 0, 10, 20, 30, 40, 50, 60, 255, 128, 1);
  endChunk(&b, c);
  /* In BYTE_RUN a positive count repeats the next byte and a negative one copies literals, the
     reverse of the delta chunks below. Row 0 has two packets: 0xFC is -4 and copies 1 2 3 4, then
     4, 9 writes four 9s, giving 1 2 3 4 9 9 9 9. */
  c = beginChunk(&b, BYTE_RUN);
  PUT_BYTES(&b, 2, 0xFC, 1, 2, 3, 4, 4, 9); /* row 0: literal 1 2 3 4, run of 9 */
  PUT_BYTES(&b, 1, 8, 1);                   /* row 1: eight 1s */
  PUT_BYTES(&b, 1, 8, 2);                   /* row 2: eight 2s */
  PUT_BYTES(&b, 1, 0xF8, 0, 1, 2, 3, 0, 1, 2, 3);
  endChunk(&b, c);
  c = beginChunk(&b, PSTAMP);
  put16(&b, 2); /* stamp height */
  put16(&b, 4); /* stamp width */
  put16(&b, 0);
  /* Six bytes of sub-chunk header and 4 x 2 = 8 pixels. The pixels are indices into the six-cube
     palette and not into the frame's own, which is why 215, the cube's last colour, is used here. */
  put32(&b, 6 + 8); /* sub-chunk size */
  put16(&b, FPS_COPY);
  PUT_BYTES(&b, 0, 1, 2, 3, 215, 214, 213, 212);
  endChunk(&b, c);
  endFrame(&b, f);

  f = beginFrame(&b, 1);
  c = beginChunk(&b, DELTA_FLC);
  /* Counts the rows that carry packets, not the control words. 0xFFFF has its top two bits set and
     means -1, skip one row; 0x8077 has only the top bit set and gives the last pixel of the row.
     Each packet stores pixel pairs, so row 1 becomes 1 1 11 22 1 1 1 1 and row 2 becomes 33 44 33
     44 2 2 2 77 (the new bytes in hex). */
  put16(&b, 2);      /* two line records */
  put16(&b, 0xFFFF); /* skip one row: row 1 */
  put16(&b, 1);      /* one packet: skip 2, one pair */
  PUT_BYTES(&b, 2, 1, 0x11, 0x22);
  put16(&b, 0x8077); /* row 2: last byte 0x77 */
  put16(&b, 1);      /* one packet: the pair 33 44 twice */
  PUT_BYTES(&b, 0, 0xFE, 0x33, 0x44);
  endChunk(&b, c);
  endFrame(&b, f);

  f = beginFrame(&b, 2);
  c = beginChunk(&b, COLOR_256);
  put16(&b, 1);
  /* Skips two entries and sets one, so entry 2 changes to 7, 8, 9 while the other colours of frame
     1 stay. */
  PUT_BYTES(&b, 2, 1, 7, 8, 9); /* entry 2 */
  endChunk(&b, c);
  c = beginChunk(&b, DELTA_FLC);
  put16(&b, 0); /* no lines */
  endChunk(&b, c);
  endFrame(&b, f);

  f = beginFrame(&b, 1); /* the ring frame: frame 3 to frame 1 */
  c = beginChunk(&b, DELTA_FLC);
  put16(&b, 1);
  put16(&b, 1);
  /* Writes the first two pixels of row 0 with values that frame 1 doesn't have. After the ring
     frame the row reads 55 66 3 4 9 9 9 9 (55 and 66 in hex), so a test can tell that the ring
     frame was applied and frame 1 was not decoded afresh. */
  PUT_BYTES(&b, 0, 1, 0x55, 0x66);
  endChunk(&b, c);
  endFrame(&b, f);
  endFile(&b);
  return b;
}

/* An FLI animation of 6 x 3 pixels, three frames, no ring frame. */
static Buffer makeFli(void) {
  Buffer b = {0};
  /* The speed of an FLI file counts 1/70 second units, here 5. The aspect and the offset of frame
     1 are 0, so a reader has to find the first frame right behind the 128-byte header. */
  const FlicHeaderFields h = {0xAF11, 3, 6, 3, 8, 0, 5, 0, 0, 0};
  putHeader(&b, &h);

  size_t f = beginFrame(&b, 2);
  size_t c = beginChunk(&b, COLOR_64);
  put16(&b, 1);
  /* COLOR_64 components have six bits. The reader is expected to shift them left by two, so 63, 0,
     1 becomes 252, 0, 4 and 32, 16, 8 becomes 128, 64, 32. */
  PUT_BYTES(&b, 0, 2, 63, 0, 1, 32, 16, 8);
  endChunk(&b, c);
  c = beginChunk(&b, FLI_COPY);
  /* 18 bytes are 6 x 3 uncompressed pixels whose value is their index, so row 1 is 6 7 8 9 10 11. */
  for (uint32_t i = 0; i < 18; ++i) put8(&b, i);
  endChunk(&b, c);
  endFrame(&b, f);

  f = beginFrame(&b, 1);
  c = beginChunk(&b, DELTA_FLI);
  put16(&b, 1);                          /* lines to skip */
  put16(&b, 1);                          /* one line */
  /* The leading 2 is the packet count, and each packet starts with a column skip. Skip 1, 0xFD
     (-3), 5 repeats the 5 in columns 1 to 3; skip 1, count 1, 9 copies a literal into column 5.
     Row 1 changes from 6 7 8 9 10 11 to 6 5 5 5 10 9. */
  PUT_BYTES(&b, 2, 1, 0xFD, 5, 1, 1, 9); /* cols 1-3 = 5, col 5 = 9 */
  endChunk(&b, c);
  endFrame(&b, f);

  f = beginFrame(&b, 2);
  c = beginChunk(&b, PSTAMP);
  put16(&b, 3); /* the image's size: translated pixel for pixel */
  put16(&b, 6);
  put16(&b, 0);
  put32(&b, 6 + 256);
  put16(&b, FPS_XLAT256);
  /* A table that maps k to 255 - k, applied to the image as it stands when the stamp is met. The
     stamp comes before BLACK in this frame, so row 1 of the stamp is made from 6 5 5 5 10 9 and
     gives 249 250 250 250 245 246. With the chunks in the other order it would be uniform. */
  for (uint32_t k = 0; k < 256; ++k) put8(&b, 255 - k);
  endChunk(&b, c);
  c = beginChunk(&b, BLACK);
  endChunk(&b, c);
  endFrame(&b, f);
  endFile(&b);
  return b;
}

/* ------------------------------------------------------------------------ */
/* Reading a reader's picture                                                */

enum {
  ImageWidth = 256,
  ImageLength = 257,
  BitsPerSample = 258,
  Compression = 259,
  PhotometricInterpretation = 262,
  ColorMap = 320,
  AnimationFlag = 16650,
  FrameDelay = 16889,
  FrameCount = 16890,
  AspectX = 16891,
  AspectY = 16892
};

/* Put into the cell before each query. A tag that isn't granted has to leave this pattern in
   place, which shows that the module wrote nothing. */
static const VornCell kUntouched = (VornCell)0x5A5A5A5Au;

/* The cell means something only when the answer is 1, so callers have to look at the answer first. */
static VornCell attribute(void* reader, uint32_t tag, int32_t* answer) {
  VornCell cell = kUntouched;
  *answer = readerGetAttribute(reader, tag, &cell);
  return cell;
}

/* Cuts the cell to 32 bits and so suits the numeric tags. Tags that answer an address need
   attribute or colorMap, as a 64-bit pointer would be truncated here. */
static uint32_t attributeOr(void* reader, uint32_t tag, uint32_t fallback) {
  int32_t answer;
  VornCell cell = attribute(reader, tag, &answer);
  return answer == 1 ? (uint32_t)cell : fallback;
}

/* Gives 256 colours of three bytes, 768 bytes in all, which the caller reads but doesn't free.
   Which palette it is depends on the selected picture: the frame's own for the image, the six-cube
   for the stamp. */
static const uint8_t* colorMap(void* reader) {
  int32_t answer;
  VornCell cell = attribute(reader, ColorMap, &answer);
  return answer == 1 ? (const uint8_t*)cell : NULL;
}

enum { kGuard = 16 };

typedef struct RowDigest {
  uint32_t crc;
  uint32_t badAnswers; /* rows that did not answer 1 */
  uint32_t overruns;   /* rows that wrote past `width` bytes */
} RowDigest;

/* Every row of the selected picture through readRow, into a buffer with a
 * guard behind the row's `width` bytes. */
static RowDigest digestRows(void* reader, uint32_t width, uint32_t height) {
  RowDigest d = {0, 0, 0};
  uint8_t* row = malloc((size_t)width + kGuard);
  /* Without a buffer no row can be read, so all rows count as bad and the CHECK of the caller
     reports it. */
  if (row == NULL) {
    d.badAnswers = height;
    return d;
  }
  for (uint32_t y = 0; y < height; ++y) {
    /* Filled anew for each row, so a row the module leaves unwritten shows up as 0xA5 bytes in the
       CRC and can't pass as a copy of the row before. */
    memset(row, 0xA5, (size_t)width + kGuard);
    if (readerReadRow(reader, (int32_t)y, row) != 1) ++d.badAnswers;
    for (size_t i = width; i < (size_t)width + kGuard; ++i)
      if (row[i] != 0xA5) {
        /* Counts rows and not bytes, hence the break after the first damaged guard byte. */
        ++d.overruns;
        break;
      }
    d.crc = crcAdd(d.crc, row, width);
  }
  free(row);
  return d;
}

/* True when the row answers 1, matches and leaves the byte behind it alone. The width has to be
   below 64, because row[width] serves as the guard; the generated pictures are at most 8 wide. */
static int rowEquals(void* reader, int32_t y, const uint8_t* expected, size_t width) {
  uint8_t row[64];
  memset(row, 0xA5, sizeof row);
  if (readerReadRow(reader, y, row) != 1) return 0;
  return memcmp(row, expected, width) == 0 && row[width] == 0xA5;
}

/* Reads the palette of the picture selected at the moment, so the same index gives different
   colours before and after the stamp is requested. */
static int paletteEntry(void* reader, unsigned index, uint8_t r, uint8_t g, uint8_t b) {
  const uint8_t* p = colorMap(reader);
  return p != NULL && p[3 * index] == r && p[3 * index + 1] == g && p[3 * index + 2] == b;
}

/* ------------------------------------------------------------------------ */
/* Digests, compared line for line between the native build and the DLL     */

static void digestAttributes(const char* label, void* reader) {
  static const uint32_t tags[] = {ImageWidth,
                                  ImageLength,
                                  BitsPerSample,
                                  Compression,
                                  PhotometricInterpretation,
                                  ColorMap,
                                  AnimationFlag,
                                  FrameDelay,
                                  FrameCount,
                                  AspectX,
                                  AspectY,
                                  0,
                                  260,
                                  261,
                                  263,
                                  321,
                                  16649,
                                  16893};
  printf("%s attributes", label);
  for (size_t i = 0; i < sizeof tags / sizeof tags[0]; ++i) {
    int32_t answer;
    VornCell cell = attribute(reader, tags[i], &answer);
    printf(" %" PRIu32 ":%" PRId32, tags[i], answer);
    if (answer != 1) {
      CHECK(cell == kUntouched, "%s: tag %" PRIu32 " answered %" PRId32 " and wrote the cell",
            label, tags[i], answer);
      continue;
    }
    /* Compression and ColorMap answer addresses, which differ between runs and builds. The text
       and the CRC of the 768 palette bytes are printed instead, so the lines stay comparable. */
    if (tags[i] == Compression)
      printf("=\"%s\"", (const char*)cell);
    else if (tags[i] == ColorMap)
      printf("=crc%08" PRIx32, crcAdd(0, (const void*)cell, 768));
    else
      printf("=%" PRIuPTR, cell);
  }
  printf("\n");
}

/* One line for the frame that the reader holds: the image, its palette, and
 * the stamp with the six-cube palette when the reader has a stamp. */
static uint64_t digestFrame(const char* label, unsigned step, int32_t answer, HostStream* s,
                            void* reader, const uint8_t** paletteAddress) {
  uint32_t width = attributeOr(reader, ImageWidth, 0);
  uint32_t height = attributeOr(reader, ImageLength, 0);
  RowDigest image = digestRows(reader, width, height);
  const uint8_t* palette = colorMap(reader);
  CHECK(image.badAnswers == 0 && image.overruns == 0,
        "%s step %u: %" PRIu32 " rows did not answer 1, %" PRIu32 " wrote too much", label, step,
        image.badAnswers, image.overruns);
  /* The first call stores the address and later calls compare with it. The palette's contents may
     change from frame to frame, but its address has to hold for the whole life of the reader. */
  if (*paletteAddress == NULL) *paletteAddress = palette;
  CHECK(palette == *paletteAddress, "%s step %u: the frame palette moved", label, step);

  printf("%s step=%u answer=%" PRId32 " calls=%u/%08" PRIx32 " image=%" PRIu32 "x%" PRIu32
         " rows=%08" PRIx32 " palette=%08" PRIx32,
         label, step, answer, s->calls, s->logCrc, width, height, image.crc,
         palette != NULL ? crcAdd(0, palette, 768) : 0u);

  /* A width of 0 asks for the stamp. It is a probe and a selection at once: an answer of 1 means
     that the reader now describes the stamp. */
  const uint32_t zero = 0;
  int32_t granted = readerRequestAttribute(reader, ImageWidth, &zero);
  printf(" stamp=%" PRId32, granted);
  if (granted == 1) {
    uint32_t sw = attributeOr(reader, ImageWidth, 0);
    uint32_t sh = attributeOr(reader, ImageLength, 0);
    RowDigest stamp = digestRows(reader, sw, sh);
    const uint8_t* cube = colorMap(reader);
    CHECK(stamp.badAnswers == 0 && stamp.overruns == 0, "%s step %u: stamp rows", label, step);
    CHECK(cube != NULL, "%s step %u: no colour map for the stamp", label, step);
    printf(" %" PRIu32 "x%" PRIu32 " rows=%08" PRIx32 " cube=%08" PRIx32, sw, sh, stamp.crc,
           cube != NULL ? crcAdd(0, cube, 768) : 0u);
    /* Selects the image again by asking for its own width. The selection persists across frames,
       so without this step the next digestFrame would take the stamp's size and rows for those of
       the image. */
    int32_t back = readerRequestAttribute(reader, ImageWidth, &width);
    CHECK(back == 1 && attributeOr(reader, ImageWidth, 0) == width,
          "%s step %u: the image could not be selected again", label, step);
  }
  printf("\n");
  /* The pixels digested, for the budget in digestFile. The cast comes before the multiplication,
     so the product is formed in 64 bits. */
  return (uint64_t)width * height;
}

/* The whole life of one reader on one file, as the host drives it. */
static void digestFile(void* analyzer, const char* label, const uint8_t* bytes, size_t size) {
  HostStream s;
  streamInit(&s, bytes, size);
  int32_t probe = callProbe(analyzer, &s, "FLIC");
  printf("%s size=%u probe=%" PRId32 " calls=%s\n", label, (unsigned)size, probe, s.log);
  /* A file that isn't recognised contributes the probe line alone; no reader is made for it. */
  if (probe != 2) return;

  s.position = 0; /* the host puts the stream back at the start */
  streamForget(&s);
  void* reader = callNewReader(analyzer, &s);
  CHECK(reader != NULL, "%s: no reader", label);
  if (reader == NULL) return;
  CHECK(s.calls == 0, "%s: newReader called the stream: %s", label, s.log);

  int32_t opened = readerOpen(reader, 0);
  printf("%s open=%" PRId32 " calls=%u/%08" PRIx32 "\n", label, opened, s.calls, s.logCrc);
  /* When the open failed there is nothing to digest, but the reader still has to be destroyed
     below, and it has to close the stream in that case too. */
  if (opened == 1) {
    digestAttributes(label, reader);
    const uint8_t* paletteAddress = NULL;
    uint64_t digested = digestFrame(label, 0, 1, &s, reader, &paletteAddress);

    /* Round the whole animation to frame 1 once, within a budget of pixels
     * so that the huge images among the damaged files stay quick. */
    uint32_t frames = attributeOr(reader, FrameCount, 0);
    /* One step more than there are frames: with three frames the steps lead to 2, 3, 1 and 2
       again, so the frame that follows the return to frame 1 is covered as well. 600 is the upper
       limit. */
    unsigned steps = frames + 1u > 600u ? 600u : frames + 1u;
    /* The budget is 64 * 2^20 = 67108864 pixels. It is tested before a step, so the step that
       crosses it is still digested in full, and frame 1 is digested whatever its size. */
    for (unsigned step = 1; step <= steps && digested < (64u << 20); ++step) {
      streamForget(&s);
      int32_t answer = readerAdvance(reader, 1);
      digested += digestFrame(label, step, answer, &s, reader, &paletteAddress);
    }
    /* Counts other than 1. No expected answer is built in; the printed answer and stream calls are
       for the comparison between the two builds. */
    static const int32_t counts[] = {0, -1, 2};
    for (size_t i = 0; i < sizeof counts / sizeof counts[0]; ++i) {
      streamForget(&s);
      int32_t answer = readerAdvance(reader, counts[i]);
      printf("%s advance(%" PRId32 ")=%" PRId32 " calls=%u/%08" PRIx32 "\n", label, counts[i],
             answer, s.calls, s.logCrc);
    }
  }
  /* Empties the log so that the text after the destruction can be compared with "close" alone. */
  streamForget(&s);
  void* self = callDestroy(kReader, reader, 1);
  CHECK(self == reader, "%s: destroy answered another address", label);
  CHECK(strcmp(s.log, "close") == 0, "%s: deleting the reader called: %s", label, s.log);
  CHECK(s.unexpected == 0, "%s: the module called unused stream places", label);
}

/* ------------------------------------------------------------------------ */
/* The exports and every place of the analyzer and the reader                */

static void checkIdentify(const Module* m) {
  currentCase = "moduleIdentify";
  const char* service = m->identify(0);
  const char* reader = m->identify(1);
  CHECK(service != NULL && strcmp(service, "VORN Image File Service") == 0, "selector 0");
  CHECK(reader != NULL && strcmp(reader, "VORN Image File Reader") == 0, "selector 1");
  CHECK(m->identify(2) == NULL, "selector 2 answers a text");
  CHECK(m->identify(-1) == NULL, "selector -1 answers a text");
  /* Compares addresses, not characters: asking again has to give the very same constant. */
  CHECK(m->identify(0) == service, "the service text is not constant");
}

static void checkAnalyzerPlaces(const Module* m, const Buffer* flc) {
  currentCase = "analyzer places";
  void* analyzer = m->newAnalyzer();
  void* other = m->newAnalyzer();
  CHECK(analyzer != NULL && other != NULL && analyzer != other,
        "newVornFileAnalyzer does not make new objects");
  if (analyzer == NULL || other == NULL) return;

  HostStream s;
  streamInit(&s, flc->bytes, flc->size);
  /* The name is compared with its case, and a name that doesn't match is refused before the stream
     is touched, hence the test for zero calls. */
  CHECK(callProbe(analyzer, &s, "flic") == 0 && s.calls == 0,
        "probe(\"flic\") answered or read: %s", s.log);
  CHECK(callProbe(analyzer, &s, "FLIC") == 2 && strcmp(s.log, "read(6)=6") == 0,
        "probe(\"FLIC\"): %s", s.log);
  streamForget(&s);
  /* No repositioning: the next six bytes hold no magic. */
  CHECK(callProbe(analyzer, &s, NULL) == 0 && strcmp(s.log, "read(6)=6") == 0, "second probe: %s",
        s.log);
  streamInit(&s, flc->bytes, flc->size);
  CHECK(callProbe(other, &s, NULL) == 2, "probe with a null name");
  /* One byte less than the probe asks for. The magic itself is within the five bytes, yet the
     short read has to be refused. */
  streamInit(&s, flc->bytes, 5);
  CHECK(callProbe(analyzer, &s, NULL) == 0 && strcmp(s.log, "read(6)=5") == 0,
        "probe of five bytes: %s", s.log);

  streamInit(&s, flc->bytes, flc->size);
  void* reader = callNewReader(analyzer, &s);
  /* Both readers share one stream. Each of them closes it when destroyed, which is why the log is
     expected to read "close close" further down. */
  void* second = callNewReader(analyzer, &s);
  CHECK(reader != NULL && second != NULL && reader != second, "newReader");
  CHECK(s.calls == 0, "newReader called the stream: %s", s.log);

  const char* name = callText(analyzer, 5);
  const char* description = callText(analyzer, 7);
  const char* const* extensions = callTextList(analyzer, 8);
  const char* copyright = callText(analyzer, 9);
  CHECK(name != NULL && strcmp(name, "FLIC") == 0, "format name");
  CHECK(description != NULL && strcmp(description, "Quelvar FLI/FLC Reader") == 0, "description");
  CHECK(extensions != NULL && extensions[0] != NULL && strcmp(extensions[0], "flc") == 0 &&
            extensions[1] != NULL && strcmp(extensions[1], "fli") == 0 && extensions[2] == NULL,
        "extension list");
  CHECK(copyright != NULL && strstr(copyright, "Quelvar") != NULL, "copyright notice");
  /* Equal addresses from two analyzers show that the text belongs to the module and not to the
     object that was asked. */
  CHECK(callText(other, 5) == name, "the format name is not shared constant data");

  /* The arguments of these places are arbitrary. Besides the answer of 0, what is tested is the
     number of arguments: on 32-bit Windows THROUGH_TABLE stops the program when a place removes
     another number of them. */
  CHECK(callInt1(kAnalyzer, analyzer, 4, 0x1234) == 0, "place 4");
  CHECK(callInt0(kAnalyzer, analyzer, 6) == 0, "place 6");
  for (unsigned place = 10; place <= 12; ++place)
    CHECK(callInt2(kAnalyzer, analyzer, place, 7, 8) == 0, "place %u", place);
  for (unsigned place = 13; place <= 14; ++place)
    CHECK(callInt1(kAnalyzer, analyzer, place, 9) == 0, "place %u", place);

  CHECK(callDestroy(kAnalyzer, analyzer, 1) == analyzer, "destroy(1) answers the object");
  /* Readers outlive the analyzer that made them. */
  CHECK(readerOpen(reader, 0) == 1, "a reader after its analyzer was deleted");
  streamForget(&s);
  callDestroy(kReader, reader, 1);
  callDestroy(kReader, second, 1);
  CHECK(strcmp(s.log, "close close") == 0, "deleting two readers: %s", s.log);
  callDestroy(kAnalyzer, other, 1);
}

static void checkReaderPlaces(const Module* m, const Buffer* flc) {
  currentCase = "reader places";
  void* analyzer = m->newAnalyzer();
  HostStream s;
  streamInit(&s, flc->bytes, flc->size);
  void* reader = callNewReader(analyzer, &s);
  if (reader == NULL) {
    CHECK(0, "no reader");
    return;
  }

  VornCell cell = kUntouched;
  CHECK(readerGetAttribute(reader, ImageWidth, &cell) == 0 && cell == kUntouched,
        "getAttribute before open");
  /* Mode 1 has to be refused before any stream call, and the refusal must not prevent the open
     with mode 0 that follows. */
  CHECK(readerOpen(reader, 1) == 0 && s.calls == 0, "open(1): %s", s.log);
  CHECK(readerOpen(reader, 0) == 1, "open(0)");
  /* Pins the beginning and the end of the sequence: the 128-byte header, a seek to the first frame
     at 128 and the frame's 16-byte header, then at last the release of the access. The reads
     between them are left open. */
  CHECK(logStartsWith(&s, "open(0) read(128)=128 seek(128,0) read(16)=16") &&
            logEndsWith(&s, " endAccess"),
        "open(0) called: %s", s.log);
  streamForget(&s);
  /* Opening a reader that is already open answers 1 again without touching the stream. */
  CHECK(readerOpen(reader, 0) == 1 && s.calls == 0, "a second open: %s", s.log);

  CHECK(callInt0(kReader, reader, 6) == 0 && callInt0(kReader, reader, 7) == 0, "places 6-7");
  CHECK(callInt2(kReader, reader, 10, 1, 2) == 0, "place 10");
  CHECK(callInt2(kReader, reader, 12, 1, 2) == 0, "place 12");
  CHECK(callInt3(reader, 13, 1, 2, 3) == 0, "place 13");
  CHECK(callInt1(kReader, reader, 15, 1) == 0, "place 15");
  /* Both halves start with patterns other than 0, so reading zeros afterwards proves that the
     module wrote them. */
  VornPair pair = {0xAAAAAAAAu, 0x55555555u};
  CHECK(readerPlace16(reader, &pair) == &pair && pair.first == 0 && pair.second == 0,
        "place 16 answered %08" PRIx32 " %08" PRIx32, pair.first, pair.second);
  CHECK(s.calls == 0, "unnamed places called the stream: %s", s.log);

  CHECK(readerBeginAccess(reader) == 1 && strcmp(s.log, "beginAccess") == 0, "beginAccess");
  s.beginAccessResult = 0;
  CHECK(readerBeginAccess(reader) == 0, "beginAccess passes the stream's answer through");
  streamForget(&s);
  /* advance asks for access by itself. When it is refused, the step ends with 0 and no other call,
     so there is no endAccess either. */
  CHECK(readerAdvance(reader, 1) == 0 && strcmp(s.log, "beginAccess") == 0,
        "advance without access: %s", s.log);
  s.beginAccessResult = 1;
  streamForget(&s);
  readerEndAccess(reader);
  /* The host stream only records its close, so this reader can go on through its frames below. The
     rows of frame 1 are compared after this point too. */
  readerClose(reader);
  CHECK(strcmp(s.log, "endAccess close") == 0, "endAccess, close: %s", s.log);

  /* The picture of frame 1, then frames 2, 3, the ring frame and 2 again. */
  static const uint8_t row0[] = {1, 2, 3, 4, 9, 9, 9, 9};
  static const uint8_t row3[] = {0, 1, 2, 3, 0, 1, 2, 3};
  CHECK(rowEquals(reader, 0, row0, 8) && rowEquals(reader, 3, row3, 8), "frame 1 rows");
  CHECK(paletteEntry(reader, 1, 10, 20, 30) && paletteEntry(reader, 3, 255, 128, 1),
        "frame 1 palette");
  int32_t answer;
  static const struct {
    uint32_t tag;
    VornCell value;
  } numbers[] = {
      {ImageWidth, 8},    {ImageLength, 4}, {BitsPerSample, 8}, {PhotometricInterpretation, 3},
      {AnimationFlag, 1}, {FrameDelay, 66}, {FrameCount, 3},    {AspectX, 5},
      {AspectY, 6}};
  for (size_t i = 0; i < sizeof numbers / sizeof numbers[0]; ++i) {
    cell = attribute(reader, numbers[i].tag, &answer);
    CHECK(answer == 1 && cell == numbers[i].value, "tag %" PRIu32 " gave %" PRId32 "/%" PRIuPTR,
          numbers[i].tag, answer, cell);
  }
  cell = attribute(reader, Compression, &answer);
  CHECK(answer == 1 && strcmp((const char*)cell, "FLC PACKBITS") == 0, "compression");
  static const uint32_t unsupported[] = {0, 260, 261};
  for (size_t i = 0; i < 3; ++i) {
    cell = attribute(reader, unsupported[i], &answer);
    CHECK(answer == 0 && cell == kUntouched, "tag %" PRIu32, unsupported[i]);
  }

  streamForget(&s);
  CHECK(readerAdvance(reader, 1) == 2, "advance to frame 2");
  CHECK(logStartsWith(&s, "beginAccess seek(") && logEndsWith(&s, " endAccess"),
        "advance called: %s", s.log);
  static const uint8_t row1[] = {1, 1, 0x11, 0x22, 1, 1, 1, 1};
  static const uint8_t row2[] = {0x33, 0x44, 0x33, 0x44, 2, 2, 2, 0x77};
  CHECK(rowEquals(reader, 1, row1, 8) && rowEquals(reader, 2, row2, 8), "frame 2 rows");
  CHECK(readerAdvance(reader, 1) == 3 && paletteEntry(reader, 2, 7, 8, 9), "frame 3");
  CHECK(readerAdvance(reader, 1) == 1, "the ring frame makes frame 1");
  /* The ring frame changed only the first two pixels; the rest is still the row of frame 1. See
     the end of makeLoopedFlc. */
  static const uint8_t ring0[] = {0x55, 0x66, 3, 4, 9, 9, 9, 9};
  CHECK(rowEquals(reader, 0, ring0, 8), "ring frame rows");
  CHECK(readerAdvance(reader, 1) == 2, "frame 2 after the ring frame");

  /* The stamp and its six-cube palette. */
  const uint32_t widths[] = {0, 7, 8, 1000};
  /* These requests go through widths around the image's 8: 0 selects the stamp, 7 is refused and
     leaves the stamp selected, 1000 and 8 select the image. Tag 257 isn't accepted for requests,
     not even with the value that grants the stamp. */
  CHECK(readerRequestAttribute(reader, ImageLength, &widths[0]) == 0, "request of tag 257");
  CHECK(readerRequestAttribute(reader, ImageWidth, &widths[0]) == 1, "the stamp is granted");
  CHECK(attributeOr(reader, ImageWidth, 0) == 4 && attributeOr(reader, ImageLength, 0) == 2 &&
            attributeOr(reader, BitsPerSample, 0) == 8,
        "stamp size");
  static const uint8_t stampRow1[] = {215, 214, 213, 212};
  CHECK(rowEquals(reader, 1, stampRow1, 4), "stamp row 1");
  const uint8_t* cube = colorMap(reader);
  /* The index is 36 * red + 6 * green + blue with levels 0 to 5. Entry 1 is one step of blue,
     entry 43 = 36 + 6 + 1 one step of each, and entry 215 = 180 + 30 + 5 the highest level of
     each. Entry 216 lies behind the cube and is black. */
  CHECK(cube != NULL && paletteEntry(reader, 1, 0, 0, 42) && paletteEntry(reader, 43, 42, 42, 42) &&
            paletteEntry(reader, 215, 213, 213, 213) && paletteEntry(reader, 216, 0, 0, 0),
        "six-cube palette");
  CHECK(colorMap(reader) == cube, "the six-cube palette is built once");
  CHECK(readerRequestAttribute(reader, ImageWidth, &widths[1]) == 0 &&
            attributeOr(reader, ImageWidth, 0) == 4,
        "width - 1 refused, stamp kept");
  CHECK(readerRequestAttribute(reader, ImageWidth, &widths[3]) == 1 &&
            attributeOr(reader, ImageWidth, 0) == 8,
        "width + 992 selects the image");
  CHECK(readerRequestAttribute(reader, ImageWidth, &widths[2]) == 1, "width itself");
  /* streamForget leaves this counter alone, so the check covers the reader from its creation up to
     here. */
  CHECK(s.unexpected == 0, "the module called unused stream places");

  streamForget(&s);
  CHECK(callDestroy(kReader, reader, 1) == reader, "destroy(1) answers the object");
  CHECK(strcmp(s.log, "close") == 0, "deleting the reader called: %s", s.log);

  /* A stream too short for the header: open fails after the stream opened,
   * and deleting the reader still closes the stream. */
  streamInit(&s, flc->bytes, 100);
  reader = callNewReader(analyzer, &s);
  CHECK(readerOpen(reader, 0) == 0 && strcmp(s.log, "open(0) read(128)=100") == 0,
        "open of 100 bytes: %s", s.log);
  streamForget(&s);
  callDestroy(kReader, reader, 1);
  CHECK(strcmp(s.log, "close") == 0, "deleting an unopened reader: %s", s.log);
  callDestroy(kAnalyzer, analyzer, 1);
}

static void checkFli(const Module* m, const Buffer* fli) {
  currentCase = "FLI file";
  void* analyzer = m->newAnalyzer();
  HostStream s;
  streamInit(&s, fli->bytes, fli->size);
  void* reader = callNewReader(analyzer, &s);
  /* The offset of frame 1 is 0 in this file's header, and still the seek has to go to 128,
     directly behind the header. */
  CHECK(readerOpen(reader, 0) == 1 && logStartsWith(&s, "open(0) read(128)=128 seek(128,0)"),
        "open: %s", s.log);
  int32_t answer;
  VornCell cell = attribute(reader, Compression, &answer);
  CHECK(answer == 1 && strcmp((const char*)cell, "FLI PACKBITS") == 0, "compression");
  /* 5 * 1000 / 70 is 71.43, and the fraction is dropped. */
  CHECK(attributeOr(reader, FrameDelay, 0) == 71, "5/70 s is 71 ms");
  CHECK(paletteEntry(reader, 0, 252, 0, 4) && paletteEntry(reader, 1, 128, 64, 32),
        "COLOR_64 shifts by two");
  static const uint8_t row1[] = {6, 7, 8, 9, 10, 11};
  CHECK(rowEquals(reader, 1, row1, 6), "FLI_COPY rows");
  const uint32_t zero = 0;
  /* Frame 1 has no stamp chunk, so the request is refused. The same request is granted once frame
     3 has been decoded. */
  CHECK(readerRequestAttribute(reader, ImageWidth, &zero) == 0, "no stamp yet");

  CHECK(readerAdvance(reader, 1) == 2, "frame 2");
  static const uint8_t delta1[] = {6, 5, 5, 5, 10, 9};
  CHECK(rowEquals(reader, 1, delta1, 6), "DELTA_FLI row");
  CHECK(readerAdvance(reader, 1) == 3, "frame 3");
  static const uint8_t black[] = {0, 0, 0, 0, 0, 0};
  CHECK(rowEquals(reader, 1, black, 6), "BLACK");
  CHECK(readerRequestAttribute(reader, ImageWidth, &zero) == 1, "the stamp of frame 3");
  static const uint8_t stamp1[] = {249, 250, 250, 250, 245, 246};
  CHECK(rowEquals(reader, 1, stamp1, 6), "FPS_XLAT256 translates the image before BLACK");
  /* This file has no ring frame, so stepping on from the last frame has to lead back to frame 1 by
     itself. */
  CHECK(readerAdvance(reader, 1) == 1, "round to frame 1");
  /* Frame 1 brings no stamp of its own, so both the selection and the stamp of frame 3 have to
     survive the step. */
  CHECK(rowEquals(reader, 1, stamp1, 6), "the stamp stays selected across frames");
  callDestroy(kReader, reader, 1);
  callDestroy(kAnalyzer, analyzer, 1);
}

/* ------------------------------------------------------------------------ */
/* The corpus                                                                */

static int compareNames(const void* a, const void* b) {
  /* qsort passes the addresses of the elements, which are pointers themselves, hence the extra
     dereference. strcmp compares bytes without regard to the locale, so both builds sort names
     alike. */
  return strcmp(*(const char* const*)a, *(const char* const*)b);
}

typedef struct NameList {
  char** names;
  size_t count;
  size_t capacity;
} NameList;

static void addName(NameList* list, const char* name) {
  if (list->count == list->capacity) {
    list->capacity = list->capacity == 0 ? 32 : 2 * list->capacity;
    list->names = realloc(list->names, list->capacity * sizeof *list->names);
    if (list->names == NULL) exit(2);
  }
  size_t n = strlen(name) + 1;
  /* The name is copied, because the directory functions reuse the entry it comes from. freeNames
     releases the copies together with the array. */
  list->names[list->count] = malloc(n);
  if (list->names[list->count] == NULL) exit(2);
  memcpy(list->names[list->count++], name, n);
}

static void freeNames(NameList* list) {
  for (size_t i = 0; i < list->count; ++i) free(list->names[i]);
  free(list->names);
}

/* Entries of a folder, without "." and "..", split into files and folders. */
static int listFolder(const char* path, NameList* files, NameList* folders) {
#if defined(_WIN32)
  char pattern[MAX_PATH];
  snprintf(pattern, sizeof pattern, "%s\\*", path);
  toWindowsPath(pattern);
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA(pattern, &entry);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    /* Left in the list, "." would send digestFolder into the same folder again and again. */
    if (strcmp(entry.cFileName, ".") == 0 || strcmp(entry.cFileName, "..") == 0) continue;
    addName((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? folders : files,
            entry.cFileName);
  } while (FindNextFileA(find, &entry));
  FindClose(find);
#else
  DIR* dir = opendir(path);
  if (dir == NULL) return 0;
  struct dirent* entry;
  while ((entry = readdir(dir)) != NULL) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    char full[8192];
    snprintf(full, sizeof full, "%s/%s", path, entry->d_name);
    struct stat info;
    /* An entry that can't be examined, such as a link whose target is gone, is left out without a
       message. stat follows links, so a link to a folder counts as a folder. */
    if (stat(full, &info) != 0) continue;
    addName(S_ISDIR(info.st_mode) ? folders : files, entry->d_name);
  }
  closedir(dir);
#endif
  /* The system returns entries in no order one can rely on. Sorting is what makes the digest lines
     of the two builds appear in the same sequence. */
  qsort(files->names, files->count, sizeof *files->names, compareNames);
  qsort(folders->names, folders->count, sizeof *folders->names, compareNames);
  return 1;
}

static int readWholeFile(const char* path, Buffer* out) {
  /* Binary mode matters on Windows, where text mode would change line-end bytes and the file would
     no longer be the one the native build reads. An empty file succeeds and leaves the buffer null
     with size 0. */
  FILE* f = fopen(path, "rb");
  if (f == NULL) return 0;
  uint8_t chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) putList(out, chunk, n);
  fclose(f);
  return 1;
}

static unsigned corpusFiles;

/* `relative` names the folder below the corpus root, "" for the root. */
static void digestFolder(void* analyzer, const char* root, const char* relative) {
  char path[4096];
  /* For the root the format has one conversion and the extra argument is ignored, which C allows. */
  snprintf(path, sizeof path, relative[0] != '\0' ? "%s/%s" : "%s", root, relative);
  NameList files = {0}, folders = {0};
  if (!listFolder(path, &files, &folders)) {
    CHECK(0, "cannot list %s", path);
    return;
  }
  for (size_t i = 0; i < files.count; ++i) {
    char label[4096], full[8192];
    /* The label leaves out the root and uses a forward slash on both systems, so a file gets the
       same label wherever the corpus lies. For relative "a" and the name "b.flc" it is "a/b.flc",
       at the root just "b.flc". */
    snprintf(label, sizeof label, relative[0] != '\0' ? "%s/%s" : "%s%s", relative, files.names[i]);
    snprintf(full, sizeof full, "%s/%s", root, label);
    Buffer bytes = {0};
    currentCase = label;
    if (!readWholeFile(full, &bytes)) {
      CHECK(0, "cannot read %s", full);
      continue;
    }
    digestFile(analyzer, label, bytes.bytes, bytes.size);
    /* The bytes can go now, because digestFile has destroyed the reader that read from them. */
    free(bytes.bytes);
    ++corpusFiles;
  }
  /* Subfolders come after the files of their parent, each with its own sorted list, so the order
     of the output is fixed for a given corpus. */
  for (size_t i = 0; i < folders.count; ++i) {
    char below[4096];
    snprintf(below, sizeof below, relative[0] != '\0' ? "%s/%s" : "%s%s", relative,
             folders.names[i]);
    digestFolder(analyzer, root, below);
  }
  freeNames(&files);
  freeNames(&folders);
}

static int folderExists(const char* path) {
#if defined(_WIN32)
  char windowsPath[MAX_PATH];
  snprintf(windowsPath, sizeof windowsPath, "%s", path);
  toWindowsPath(windowsPath);
  DWORD attributes = GetFileAttributesA(windowsPath);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
#else
  struct stat info;
  /* Anything that can't be examined counts as missing, so main skips the corpus with a message and
     doesn't fail. */
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
#endif
}

/* ------------------------------------------------------------------------ */

int main(int argc, char** argv) {
#if defined(_WIN32)
  /* The digests are compared byte for byte with the native build's. */
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  const char* modulePath = NULL;
  /* The environment gives the default and the options override it, the last one winning.
     --no-corpus sets an empty string, which beats the variable as well; null and empty both mean
     skip further down. */
  const char* corpus = getenv("FLIC_CORPUS_DIR");
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--module") == 0 && i + 1 < argc)
      modulePath = argv[++i];
    else if (strcmp(argv[i], "--corpus") == 0 && i + 1 < argc)
      corpus = argv[++i];
    else if (strcmp(argv[i], "--no-corpus") == 0)
      corpus = "";
    else {
      fprintf(stderr, "usage: %s --module PATH [--corpus DIR | --no-corpus]\n", argv[0]);
      /* Status 2 stands for a wrong command line, as opposed to 1 for failed checks or a module
         that didn't load. stackFault and a failed allocation also end with 2. */
      return 2;
    }
  }
  if (modulePath == NULL) {
    fprintf(stderr, "usage: %s --module PATH [--corpus DIR | --no-corpus]\n", argv[0]);
    return 2;
  }
  crcInit();

  Module module;
  /* Nothing below can run without both exports, so this failure ends the program at once instead
     of being counted. */
  if (!loadModule(modulePath, &module)) {
    fprintf(stderr, "FAIL: the module or one of its two exports could not be loaded\n");
    return 1;
  }
#if defined(_WIN32)
  checkExportsByOrdinal(&module);
  checkVersionRecord(&module);
#endif
  checkIdentify(&module);

  Buffer flc = makeLoopedFlc();
  Buffer fli = makeFli();
  checkAnalyzerPlaces(&module, &flc);
  checkReaderPlaces(&module, &flc);
  checkFli(&module, &fli);

  currentCase = "digests";
  void* analyzer = module.newAnalyzer();
  digestFile(analyzer, "generated/looped.flc", flc.bytes, flc.size);
  digestFile(analyzer, "generated/plain.fli", fli.bytes, fli.size);
  /* The first 100 bytes of the looped file hold the magic but not the whole header. The probe
     accepts it and the open fails, which takes digestFile along its path for readers that could
     not be opened. */
  digestFile(analyzer, "generated/short.flc", flc.bytes, 100);

  if (corpus == NULL || corpus[0] == '\0') {
    fprintf(stderr, "corpus: skipped (no folder given by --corpus or FLIC_CORPUS_DIR)\n");
  } else if (!folderExists(corpus)) {
    fprintf(stderr, "corpus: skipped (%s is not a folder)\n", corpus);
  } else {
    digestFolder(analyzer, corpus, "");
    fprintf(stderr, "corpus: %u files from %s\n", corpusFiles, corpus);
    currentCase = "corpus";
    /* A folder that was named but yields no file counts as a failure, so that a wrong path can't
       pass for a successful comparison. */
    CHECK(corpusFiles > 0, "the corpus folder holds no files");
  }
  /* Has to come before unloadModule, because the analyzer's table and its destroy function are
     part of the module. */
  callDestroy(kAnalyzer, analyzer, 1);
  free(flc.bytes);
  free(fli.bytes);
  unloadModule(&module);

  fflush(stdout);
  if (failures != 0) {
    fprintf(stderr, "%u check(s) failed\n", failures);
    return 1;
  }
  fprintf(stderr, "all checks passed (%s)\n", STACK_CHECKED ? "thiscall, stack checked" : "native");
  return 0;
}
