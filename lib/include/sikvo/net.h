/* The package server and mail. */
#ifndef SIKVO_NET_H
#define SIKVO_NET_H

/* Non-zero when the core can send files by mail. */
int curl_does_smtp(void);

#endif
