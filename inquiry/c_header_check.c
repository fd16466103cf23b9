/* Compiled as C with every warning an error, so that the public header stays
   usable by the product's C programs. Not linked into anything. */
#include "kovalo_inquiry.h"

size_t kovalo_c_header_check(void) {
  size_t length = 0;
  kovalo_nachfrage_fn call = NACHFRAGE;
  char* answer = call("", "", "", "", &length);
  kovalo_inquiry_free(answer);
  return length;
}
