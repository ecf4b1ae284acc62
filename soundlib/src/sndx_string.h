// Small byte-string and memory routines used for names, chunk identifiers
// and tag searches.
#pragma once

int SNDX_String_Length(const char* s);
char* SNDX_String_Copy(char* dest, const char* src);
char* SNDX_String_CopyN(char* dest, const char* src, int n);
// Copies src into a buffer of `size` bytes, cut to fit and always
// terminated.
char* SNDX_String_CopyFit(char* dest, const char* src, int size);
char* SNDX_String_Concat(char* dest, const char* src);
char* SNDX_String_ConcatN(char* dest, const char* src, int n);
int SNDX_String_ToLower(int c);
int SNDX_String_Compare(const char* a, const char* b);
int SNDX_String_CompareN(const char* a, const char* b, int n);
int SNDX_String_CompareNoCase(const char* a, const char* b);
int SNDX_String_CompareNoCaseN(const char* a, const char* b, int n);
const char* SNDX_String_Find(const char* s, const char* pattern);
const char* SNDX_String_SkipSpace(const char* s);
int SNDX_Memory_Compare(const void* a, const void* b, int n);
void* SNDX_Memory_Move(void* dest, const void* src, int n);
