// How one plotter variable turns a message into a number, kept free of widgets so that every caller runs
// the same code.
#pragma once

#include "app/parameterfinder.h"

#include <QString>
#include <QtGlobal>

class Message;

// One plotter variable's way from a message to a number: the compiled search of the message (separator,
// expression, removal expression) and, for hexadecimal values, the byte count, byte order and sign. It holds
// no widget, so the window, the tests and the fuzz harness all run the same code.
class PlotterValue
{
public:
    PlotterValue() = default;
    // An invalid expression is reported here, once, with strName; it is never searched.
    PlotterValue(const QString& strName, const QString& strDelimiter, const QString& strExpression,
                 const QString& strDelExpression, bool bHex, bool bSigned, quint64 uBytes, bool bLittleEndian);

    // True with the value in *pdValue when the message gives this variable a point: a text was found and it
    // reads as a finite number within +-s_dMaxMagnitude (a text that is no number reads as 0; "inf", "nan" and
    // values beyond the bound give no point; the first value beyond it is logged).
    bool extract(const Message& mMsg, double* pdValue) const;
    // The same for a text found by the search.
    bool valueOfText(const QString& strText, double* pdValue) const;

    // Whether dValue can share one axis with the range dLow to dHigh that the values before it have spanned: a
    // range wider than s_dMaxMagnitude is one no axis can show. The first value that cannot is logged.
    bool fitsOneAxis(double dValue, double dLow, double dHigh) const;

    // The hexadecimal reading: the last uBytes bytes of the text (missing digits read as 0), optionally in
    // reversed byte order, as an unsigned number, or signed by the width of 1, 2, 4 or 8 bytes (other widths
    // give 0). A text that is no hexadecimal number, or beyond 64 bits, gives 0.
    static double hexValue(const QString& strText, quint64 uBytes, bool bLittleEndian, bool bSigned);

    const ParameterFinder& finder() const { return m_finder; }

    // The largest magnitude a plot axis can show, and the widest range; a point beyond it would never be in view.
    static constexpr double s_dMaxMagnitude = 1e250;

private:
    QString m_strName;
    // One log line per variable, not one per message.
    mutable bool m_bBeyondLogged = false;
    mutable bool m_bTooWideLogged = false;
    ParameterFinder m_finder;
    bool m_bHex = false;
    bool m_bSigned = false;
    quint64 m_uBytes = 0;
    bool m_bLittleEndian = false;
};
