/* KOVALO, the inquiry library: one call that asks the product's web service
 * about a rental object and a period and hands back the service's answer.
 *
 * Usable from C and C++ with this header; link against KOVALO, or load the
 * library at run time (dlopen/dlsym, LoadLibrary/GetProcAddress) and look up
 * "NACHFRAGE" (type kovalo_nachfrage_fn below). Declarations for C#, VBA,
 * VB6, Delphi/Free Pascal and Python are in the README ("The inquiry
 * library").
 *
 * Calling convention: on 32-bit Windows NACHFRAGE is __stdcall (WINAPI): the
 * function removes its five arguments (20 bytes) from the stack, as Visual
 * Basic, VBA, C#'s DllImport and Delphi expect of a DLL function. Its export
 * is plain "NACHFRAGE", without "_" or "@20". On 64-bit Windows and on Linux
 * there is only one C calling convention; KOVALO_CALL is empty there.
 *
 *   size_t length = 0;
 *   char* answer = NACHFRAGE("4711", "01.08.2024", "15.08.2024", "anfrage", &length);
 *   if (answer == NULL) {
 *     ... a null argument or no memory: nothing was sent ...
 *   } else {
 *     ... use answer[0 .. length-1]; strcmp(answer, "Keine Verbindung") == 0
 *         when the service could not be reached ...
 *     kovalo_inquiry_free(answer);
 *   }
 */
#ifndef KOVALO_INQUIRY_H
#define KOVALO_INQUIRY_H

#include <stddef.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define KOVALO_CALL __stdcall
#else
#define KOVALO_CALL
#endif

#if defined(_WIN32)
#if defined(KOVALO_EXPORTS)
#define KOVALO_API __declspec(dllexport)
#else
#define KOVALO_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define KOVALO_API __attribute__((visibility("default")))
#else
#define KOVALO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* NACHFRAGE - send one inquiry and wait for the answer.
 *
 * The four texts are zero-terminated byte strings in the Windows-1252
 * ("ANSI") code page, which is what the service expects. They go into the
 * request unchanged - no check, no code-page conversion, no percent-encoding:
 *
 *     "obj=" obj "&von=" von "&bis=" bis "&vorgang=" vorgang
 *
 * so a value holding "&" or "=" changes the fields the service sees; escape
 * such values yourself if that is not what you want. Empty texts are fine.
 *
 *   obj      the rental object the inquiry is about
 *   von      the first day of the period
 *   bis      the last day of the period
 *   vorgang  the transaction the inquiry belongs to, passed on to the service
 *   length   where to store the answer's length in bytes; may be NULL.
 *            A size_t: 4 bytes in a 32-bit process, 8 in a 64-bit one.
 *
 * Returns the answer body of the service exactly as received, byte for byte
 * (no decoding, line ends kept, NUL bytes included: use *length, not
 * strlen, when the answer may hold one). One extra zero byte follows the
 * answer, so a plain text answer can be used as a C string directly.
 *
 * When the service cannot be reached, stops sending, or has not answered in
 * full within 15 seconds, the answer is the text "Keine Verbindung" (16
 * bytes). The call blocks the calling thread until the answer is in, at
 * most about 15 seconds, whatever the network does (a dead line, a proxy, a
 * service that sends a byte now and then); a window of the caller's own
 * thread stays unresponsive meanwhile, so call it from a worker thread where
 * the language has one. Calls in one process reuse their connection.
 *
 * Returns NULL, with *length set to 0, when obj, von, bis or vorgang is NULL
 * (nothing is sent then) or when memory for the answer cannot be had. Never
 * crashes on a NULL argument.
 *
 * Ownership: the returned text belongs to the caller and must be released
 * exactly once with kovalo_inquiry_free(). On Windows it lives on the process
 * heap (HeapAlloc(GetProcessHeap(), ...)), so HeapFree(GetProcessHeap(), 0,
 * answer) releases it whatever C run time the caller uses; elsewhere it comes
 * from malloc() and free(answer) releases it. Callers that load the library
 * at run time can call HeapFree or free themselves.
 *
 * Thread safety: any number of threads may call NACHFRAGE at the same time;
 * the library keeps no state between calls.
 */
KOVALO_API char* KOVALO_CALL NACHFRAGE(const char* obj, const char* von, const char* bis,
                                       const char* vorgang, size_t* length);

/* The type of NACHFRAGE, for callers that look it up at run time. */
typedef char*(KOVALO_CALL* kovalo_nachfrage_fn)(const char* obj, const char* von, const char* bis,
                                                const char* vorgang, size_t* length);

/* Releases an answer of NACHFRAGE; NULL is allowed and ignored. Defined here,
 * in the caller's own code, so that it always pairs with the library's
 * allocator without the library exporting a second function. */
static inline void kovalo_inquiry_free(char* answer) {
#ifdef _WIN32
  if (answer != NULL) HeapFree(GetProcessHeap(), 0, answer);
#else
  free(answer);
#endif
}

#ifdef __cplusplus
}
#endif

#endif /* KOVALO_INQUIRY_H */
