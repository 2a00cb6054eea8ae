// The console interpreter.
#ifndef SIKVOCLI_H
#define SIKVOCLI_H

int sikvocli_main(int argc, char **argv);

#endif
