// The receive side of Telnet without sockets: separates data from commands and refuses every option.
#pragma once

#include <QByteArray>

// The receive side of a Telnet network virtual terminal (RFC 854), without sockets: it separates the data bytes
// from the commands in what the server sends and answers option negotiation. We support no option, so every
// request to switch one on (WILL, DO) is refused (DONT, WONT); requests to switch one off need no answer, since
// everything is off already. Subnegotiations are skipped. The state survives between calls, so a sequence
// split across reads at any byte is handled like one that arrives whole.
class TelnetProtocol
{
public:
    enum : unsigned char {
        SE = 240,
        NOP = 241,
        SB = 250,
        WILL = 251,
        WONT = 252,
        DO = 253,
        DONT = 254,
        IAC = 255,
        OptionLogout = 18
    };

    // Separates one received chunk: data bytes are appended to baData, answers for the server to baReply.
    void receive(const char* pData, qsizetype iSize, QByteArray& baData, QByteArray& baReply);
    // The command that asks the server to log us out (IAC DO LOGOUT); remembers that we asked.
    QByteArray logoutRequest();
    // True once, after the server agreed to log us out.
    bool takeLoggedOut();
    // Forgets everything about the connection (a new one starts).
    void reset();

    // Doubles every IAC byte, so that data goes out as data.
    static QByteArray escape(const QByteArray& baData);

private:
    enum State { Data, Command, Option, Subnegotiation, SubnegotiationCommand };

    void command(unsigned char uByte);
    void option(unsigned char uOption, QByteArray& baReply);

    State m_eState = Data;
    unsigned char m_uVerb = 0;          // WILL, WONT, DO or DONT waiting for its option byte
    bool m_bAfterCr = false;            // the last data byte was a carriage return: a NUL after it is padding
    bool m_bLogoutRequested = false;    // we sent DO LOGOUT and wait for the answer
    bool m_bLoggedOut = false;
};
