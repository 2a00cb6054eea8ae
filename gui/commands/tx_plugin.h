// The seasonal-adjustment plug-in "write_tx_data", registered with the
// core's plug-ins on first use.
#ifndef TX_PLUGIN_H
#define TX_PLUGIN_H

void tx_plugin_register(void);

#endif
