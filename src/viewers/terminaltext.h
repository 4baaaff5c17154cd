// Turns received text into what a terminal shows: bells dropped, line ends unified, ANSI sequences
// removed and backspaces applied.
#pragma once

#include <QString>

// What a terminal shows so far, read from its end (0 is the last character shown).
class TerminalTextView
{
public:
    virtual ~TerminalTextView() = default;
    virtual qsizetype size() const = 0;
    virtual QChar fromEnd(qsizetype i) const = 0;
};

// A plain string as what is shown, for callers that keep the whole text themselves.
class TerminalTextString : public TerminalTextView
{
public:
    explicit TerminalTextString(const QString& strText)
        : m_strText(strText)
    {
    }
    qsizetype size() const override { return m_strText.size(); }
    QChar fromEnd(qsizetype i) const override { return m_strText.at(m_strText.size() - 1 - i); }

private:
    const QString& m_strText;
};

// What the processing carries from one message to the next of the same stream.
struct TerminalTextState
{
    // An escape sequence cut off at the end of the last message, put before the next one.
    QString m_strHeld;
};

// What one message changes in the view: first m_iErase characters go from its end, then m_strAppend is added.
struct TerminalTextResult
{
    QString m_strAppend;
    qsizetype m_iErase = 0;
    qsizetype m_iBreaks = 0; // line breaks in m_strAppend
};

// Received text as a terminal shows it: bells dropped, line ends made single line breaks (no empty lines),
// the cursor and colour sequences of ANSI terminals removed, backspaces applied. The result does not depend on
// how the stream was cut into messages: a line break is only added where the view does not already end with
// one, a backspace at the start erases what is already shown, and a sequence cut at the end waits for the
// rest. Linear in the text; the sequence patterns run only on text that holds an escape character.
class TerminalText
{
public:
    static TerminalTextResult process(const QString& strText, TerminalTextState& state, const TerminalTextView& view);
    // Applies a result to a text kept as a string.
    static void apply(QString& strView, const TerminalTextResult& result);
    // The 16 known sequences removed, each pattern repeated while it finds something, in the order of the table
    // (a sequence formed by removing another inside it goes too, if its pattern comes later).
    static QString removeSequences(QString strText);

    static constexpr qsizetype s_iMaxHeld = 32;
    // A line that reaches this length goes on in the next line, as at a terminal's right margin: the view lays
    // out a changed line whole, and a peer that never ends its line would otherwise stall it more at each refresh.
    static constexpr qsizetype s_iMaxLineLength = 4096;
};
