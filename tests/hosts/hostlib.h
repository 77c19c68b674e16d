/* The few C library functions the hosts use. A Microsoft-ABI host is built
 * without any Windows SDK or C library headers: it declares what it takes from
 * msvcrt.dll and kernel32.dll itself and brings its own entry point. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(_MSC_VER) && !defined(__MINGW32__)
#  ifdef __cplusplus
extern "C" {
#  endif
typedef struct HOSTFILE FILE;
int printf(const char* format, ...);
FILE* fopen(const char* path, const char* mode);
char* fgets(char* line, int size, FILE* file);
int fclose(FILE* file);
int remove(const char* path);
int strcmp(const char* a, const char* b);
int strncmp(const char* a, const char* b, size_t n);
size_t strlen(const char* text);
void* memset(void* dst, int value, size_t n);
void* memcpy(void* dst, const void* src, size_t n);
void* malloc(size_t n);
void free(void* p);
#  ifdef __cplusplus
}
#  endif
#else
#  include <stdio.h>
#  include <stdlib.h>
#  include <string.h>
#endif
