// Loads the packet-capture library at run time, so that the program runs without it; only capture needs it.
#pragma once

#include <QString>

#include <pcap/pcap.h>

// The packet-capture library is loaded at run time, so the program starts and runs without it; only packet
// capture needs it. Its entry points are resolved all together or not at all.

// Entry points of the loaded library. Valid only while isLibPcapLoaded() is true; null otherwise.
struct PcapFunctions
{
    int (*fp_pcap_findalldevs)(pcap_if_t**, char*) = nullptr;
    void (*fp_pcap_freealldevs)(pcap_if_t*) = nullptr;
    char* (*fp_pcap_lookupdev)(char*) = nullptr;
    pcap_t* (*fp_pcap_open_live)(const char*, int, int, int, char*) = nullptr;
    int (*fp_pcap_lookupnet)(const char*, bpf_u_int32*, bpf_u_int32*, char*) = nullptr;
    int (*fp_pcap_compile)(pcap_t*, struct bpf_program*, const char*, int, bpf_u_int32) = nullptr;
    int (*fp_pcap_setfilter)(pcap_t*, struct bpf_program*) = nullptr;
    int (*fp_pcap_loop)(pcap_t*, int, pcap_handler, u_char*) = nullptr;
    int (*fp_pcap_dispatch)(pcap_t*, int, pcap_handler, u_char*) = nullptr;
    void (*fp_pcap_breakloop)(pcap_t*) = nullptr;
    void (*fp_pcap_close)(pcap_t*) = nullptr;
    int (*fp_pcap_sendpacket)(pcap_t*, const u_char*, int) = nullptr;
    int (*fp_pcap_inject)(pcap_t*, const void*, size_t) = nullptr;
    // Linux: the read time-out does not run while no frame arrives, so a capture is read without blocking.
    int (*fp_pcap_setnonblock)(pcap_t*, int, char*) = nullptr;
    // The text of a failed filter or injection, and the release of a compiled filter.
    char* (*fp_pcap_geterr)(pcap_t*) = nullptr;
    void (*fp_pcap_freecode)(struct bpf_program*) = nullptr;
};

// The file name under which the library is (or will be) loaded; empty until setLibPcapFileName ran.
QString getLibPcapFileName();
// A bare name ("pcap") is searched on the library path, a path is used unchanged. Loads nothing: the name
// counts for the next loadOptionalLibraries.
void setLibPcapFileName(const QString& strFileName);
// True only after loadOptionalLibraries loaded the library and resolved every entry point.
bool isLibPcapLoaded();
// Loads the library under the current file name and resolves its entry points. Runs in the GUI thread while
// the main window is built, before any device thread exists. Failures leave capture unavailable and are logged.
void loadOptionalLibraries();
// The resolved entry points (all null unless isLibPcapLoaded()).
const PcapFunctions& pcapFunctions();
