/* What the library exports. It is built with hidden visibility: only the
   declarations of these public headers, each between SIKVO_API_BEGIN and
   SIKVO_API_END, are seen by the programs that link it, so that the
   dynamic loader has only those names to look up and relocate. */
#ifndef SIKVO_API_H
#define SIKVO_API_H

#define SIKVO_API_BEGIN _Pragma("GCC visibility push(default)")
#define SIKVO_API_END _Pragma("GCC visibility pop")

#endif
