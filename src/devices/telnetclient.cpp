// Connects, feeds what arrives through the protocol, recognises login and password prompts and the outcome
// of a login, and escapes the data it sends.
#include "devices/telnetclient.h"

#include <QTcpSocket>

#include <utility>

namespace {

// Enough to hold a prompt with the blanks after it, also when it arrives a byte at a time.
constexpr qsizetype kTailSize = 64;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
}

bool hasText(const QByteArray& baData)
{
    for (const char c : baData) {
        if (!isBlank(c))
            return true;
    }
    return false;
}

} // namespace

TelnetClient::TelnetClient(QObject* pParent)
    : QObject(pParent)
{
}

// Disconnecting first keeps signals the socket emits while it is deleted from reaching this
// half-destroyed object.
TelnetClient::~TelnetClient()
{
    if (m_pSocket) {
        disconnect(m_pSocket, nullptr, this, nullptr);
        delete m_pSocket;
    }
}

// Returns true at once when already connected. Otherwise it reuses an existing socket after
// aborting it and resets the protocol, the decoder and all login state, so each connection starts
// waiting for a prompt. Blocks up to iTimeoutMs.
bool TelnetClient::connectToHost(const QString& strHost, quint16 uPort, int iTimeoutMs)
{
    if (isConnected())
        return true;
    if (!m_pSocket) {
        m_pSocket = new QTcpSocket(this);
        connect(m_pSocket, &QTcpSocket::readyRead, this, &TelnetClient::slotReadyRead);
        connect(m_pSocket, &QTcpSocket::errorOccurred, this, &TelnetClient::slotError);
    } else {
        m_pSocket->abort();
    }
    m_protocol.reset();
    m_decoder.resetState();
    m_eLogin = WaitingForPrompt;
    m_ePendingPrompt = NoPrompt;
    m_bLoginRequested = false;
    m_baTail.clear();
    m_pSocket->connectToHost(strHost, uPort);
    return m_pSocket->waitForConnected(iTimeoutMs);
}

bool TelnetClient::isConnected() const
{
    return m_pSocket && m_pSocket->state() == QAbstractSocket::ConnectedState;
}

void TelnetClient::login(const QString& strUser, const QString& strPassword)
{
    login(strUser.toUtf8(), strPassword.toUtf8());
}

// Answers at once a prompt that arrived before any credentials; later prompts are answered from
// watchLogin.
void TelnetClient::login(const QByteArray& baUser, const QByteArray& baPassword)
{
    m_baUser = baUser;
    m_baPassword = baPassword;
    m_bHaveCredentials = true;
    const Prompt ePending = std::exchange(m_ePendingPrompt, NoPrompt);
    if (ePending != NoPrompt)
        answerPrompt(ePending);
}

// Returns the caller's byte count, not the length of the escaped bytes handed to the socket.
qint64 TelnetClient::sendData(const QByteArray& baData)
{
    if (!isConnected())
        return -1;
    if (m_pSocket->write(TelnetProtocol::escape(baData)) < 0)
        return -1;
    return baData.size();
}

void TelnetClient::logout()
{
    if (isConnected())
        m_pSocket->write(m_protocol.logoutRequest());
}

// The socket is kept, so a later connectToHost reuses it.
void TelnetClient::close()
{
    if (!m_pSocket)
        return;
    m_pSocket->flush();
    m_pSocket->disconnectFromHost();
}

void TelnetClient::send(const QByteArray& baRaw)
{
    if (isConnected())
        m_pSocket->write(TelnetProtocol::escape(baRaw));
}

void TelnetClient::slotReadyRead()
{
    const QByteArray baReceived = m_pSocket->readAll();
    QByteArray baData;
    QByteArray baReply;
    // The protocol separates user data from the replies it owes the peer; the replies go out
    // before the data is looked at.
    m_protocol.receive(baReceived.constData(), baReceived.size(), baData, baReply);
    if (!baReply.isEmpty())
        m_pSocket->write(baReply);
    if (m_protocol.takeLoggedOut())
        Q_EMIT loggedOut();
    if (baData.isEmpty())
        return;
    // Prompts are answered before the text is passed on, so the answer goes out as soon as possible.
    watchLogin(baData);
    const QString strText = m_decoder.decode(baData);
    if (!strText.isEmpty())
        Q_EMIT message(strText);
}

void TelnetClient::slotError(QAbstractSocket::SocketError eError)
{
    Q_EMIT connectionError(eError);
}

// Only trailing spaces and tabs are skipped, so "login: " is a user prompt but "Password:\r\n" is
// no prompt. Matching the tail end also covers both "Login:" and "login:".
TelnetClient::Prompt TelnetClient::promptAtEnd() const
{
    qsizetype iEnd = m_baTail.size();
    while (iEnd > 0 && (m_baTail.at(iEnd - 1) == ' ' || m_baTail.at(iEnd - 1) == '\t'))
        --iEnd;
    const QByteArray baEnd = QByteArray::fromRawData(m_baTail.constData(), iEnd);
    if (baEnd.endsWith("ogin:"))
        return UserPrompt;
    if (baEnd.endsWith("assword:"))
        return PasswordPrompt;
    return NoPrompt;
}

void TelnetClient::watchLogin(const QByteArray& baData)
{
    if (m_eLogin == LoginOver)
        return;
    // The last kTailSize bytes are kept across reads, so a prompt split over several reads is
    // still found.
    m_baTail += baData;
    if (m_baTail.size() > kTailSize)
        m_baTail.remove(0, m_baTail.size() - kTailSize);
    // After the password, the first read that leaves non-blank text in the tail decides. That is a
    // failure when the text contains a refusal word or ends in another prompt, and a success
    // otherwise. An echoed line end alone keeps waiting.
    if (m_eLogin == PasswordSent) {
        if (!hasText(m_baTail))
            return;
        const QByteArray baLower = m_baTail.toLower();
        const bool bFailed = baLower.contains("incorrect") || baLower.contains("failed")
                             || baLower.contains("denied") || promptAtEnd() != NoPrompt;
        m_eLogin = LoginOver;
        m_baTail.clear();
        if (bFailed)
            Q_EMIT loginFailed();
        else
            Q_EMIT loggedIn();
        return;
    }
    const Prompt ePrompt = promptAtEnd();
    if (ePrompt == NoPrompt)
        return;
    // Clearing stops the same prompt text from being answered again on the next read.
    m_baTail.clear();
    if (m_bHaveCredentials) {
        answerPrompt(ePrompt);
        return;
    }
    // Only the latest prompt is remembered, and loginRequired is emitted once per connection.
    m_ePendingPrompt = ePrompt;
    if (!m_bLoginRequested) {
        m_bLoginRequested = true;
        Q_EMIT loginRequired();
    }
}

void TelnetClient::answerPrompt(Prompt ePrompt)
{
    if (ePrompt == UserPrompt) {
        if (m_eLogin == UserSent) {
            // Asked for the name again without a password prompt in between: the name was refused.
            m_eLogin = LoginOver;
            Q_EMIT loginFailed();
            return;
        }
        send(m_baUser);
        m_eLogin = UserSent;
        return;
    }
    // Every prompt other than the user prompt is answered with the password.
    send(m_baPassword);
    m_eLogin = PasswordSent;
}
