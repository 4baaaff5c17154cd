// Walks the received bytes through the command states, answers option requests with refusals, and builds
// the logout request and the IAC escaping of outgoing data.
#include "devices/telnetprotocol.h"

void TelnetProtocol::receive(const char* pData, qsizetype iSize, QByteArray& baData, QByteArray& baReply)
{
    baData.reserve(baData.size() + iSize);
    for (qsizetype i = 0; i < iSize; ++i) {
        const auto uByte = static_cast<unsigned char>(pData[i]);
        switch (m_eState) {
        case Data:
            if (uByte == IAC) {
                m_eState = Command;
            } else if (uByte == 0 && m_bAfterCr) {
                // CR NUL is how a bare carriage return travels; the NUL is no data.
                m_bAfterCr = false;
            } else {
                baData.append(char(uByte));
                m_bAfterCr = uByte == '\r';
            }
            break;
        case Command:
            if (uByte == IAC) {
                baData.append(char(uByte));
                m_bAfterCr = false;
                m_eState = Data;
            } else {
                command(uByte);
            }
            break;
        case Option:
            option(uByte, baReply);
            m_eState = Data;
            break;
        case Subnegotiation:
            if (uByte == IAC)
                m_eState = SubnegotiationCommand;
            break;
        case SubnegotiationCommand:
            if (uByte == IAC)
                m_eState = Subnegotiation;  // an escaped 255 inside the parameters
            else if (uByte == SE)
                m_eState = Data;
            else
                command(uByte);  // a server that forgot IAC SE: the subnegotiation ends, the command counts
            break;
        }
    }
}

// The byte after an IAC that is not a second IAC.
void TelnetProtocol::command(unsigned char uByte)
{
    switch (uByte) {
    case WILL:
    case WONT:
    case DO:
    case DONT:
        m_uVerb = uByte;
        m_eState = Option;
        break;
    case SB:
        m_eState = Subnegotiation;
        break;
    default:
        // NOP, data mark, break, interrupt, abort output, are-you-there, erase, go-ahead and unknown commands
        // carry nothing for a client that only passes data on.
        m_eState = Data;
        break;
    }
}

void TelnetProtocol::option(unsigned char uOption, QByteArray& baReply)
{
    const bool bLogout = uOption == OptionLogout && m_bLogoutRequested;
    switch (m_uVerb) {
    case WILL:
        if (bLogout) {
            // The answer to our own request: agreeing again would start a loop.
            m_bLogoutRequested = false;
            m_bLoggedOut = true;
            return;
        }
        baReply.append(char(IAC)).append(char(DONT)).append(char(uOption));
        return;
    case DO:
        baReply.append(char(IAC)).append(char(WONT)).append(char(uOption));
        return;
    case WONT:
        if (bLogout)
            m_bLogoutRequested = false;
        return;
    default:
        return;
    }
}

QByteArray TelnetProtocol::logoutRequest()
{
    m_bLogoutRequested = true;
    QByteArray baRequest;
    baRequest.append(char(IAC)).append(char(DO)).append(char(OptionLogout));
    return baRequest;
}

bool TelnetProtocol::takeLoggedOut()
{
    const bool bLoggedOut = m_bLoggedOut;
    m_bLoggedOut = false;
    return bLoggedOut;
}

void TelnetProtocol::reset()
{
    *this = TelnetProtocol();
}

QByteArray TelnetProtocol::escape(const QByteArray& baData)
{
    const qsizetype iCount = baData.count(char(IAC));
    if (iCount == 0)
        return baData;
    QByteArray baEscaped;
    baEscaped.reserve(baData.size() + iCount);
    for (const char c : baData) {
        baEscaped.append(c);
        if (static_cast<unsigned char>(c) == IAC)
            baEscaped.append(c);
    }
    return baEscaped;
}
