/* A library that offers every capture entry point the program resolves except pcap_inject, as an old or
   incomplete capture library would. Nothing here is ever called. */
void pcap_findalldevs(void) {}
void pcap_freealldevs(void) {}
void pcap_lookupdev(void) {}
void pcap_open_live(void) {}
void pcap_lookupnet(void) {}
void pcap_compile(void) {}
void pcap_setfilter(void) {}
void pcap_loop(void) {}
void pcap_dispatch(void) {}
void pcap_breakloop(void) {}
void pcap_close(void) {}
void pcap_sendpacket(void) {}
void pcap_setnonblock(void) {}
void pcap_geterr(void) {}
void pcap_freecode(void) {}
