// The stand-alone script editor.
#ifndef SIKVO_EDIT_H
#define SIKVO_EDIT_H

int sikvo_edit_main(int argc, char **argv);

#endif
