// One row of the translator window's tree, owned by its model object so that the window never draws a
// row whose object is gone.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

class TranslatorProtocol;

// One row of the translator window's tree: a protocol, a message or a signal. The model object owns its node;
// a node lists its children in order without owning them, and a node that goes away leaves its parent and
// its children, so the window never draws a row whose model object was deleted. It is an object only so that
// a script may pass null where a slot takes a node.
class TranslatorNode : public QObject
{
    Q_OBJECT

public:
    enum column_e { COLUMN_NAME = 0, COLUMN_FUNCTION = 1, COLUMN_RESULT = 2 };

    explicit TranslatorNode(const QString& strName, const QString& strFunction = QString());
    ~TranslatorNode() override;

    // The text of a column; nothing writes "Result".
    QString text(int iColumn) const;
    TranslatorNode* parent() const { return m_pParent; }
    const QList<TranslatorNode*>& children() const { return m_lChildren; }
    // Puts pChild last below this node, taking it from a former parent first.
    void appendChild(TranslatorNode* pChild);
    void removeChild(TranslatorNode* pChild);
    // The protocol whose row this node heads; set on a protocol's own node only.
    void setProtocol(TranslatorProtocol* pProtocol) { m_pProtocol = pProtocol; }
    // The protocol above this node, if any.
    TranslatorProtocol* protocol() const;

private:
    // Tells the protocol at the root that the rows below it changed.
    void notifyChanged() const;

    QString m_strName;
    QString m_strFunction;
    TranslatorNode* m_pParent = nullptr;
    QList<TranslatorNode*> m_lChildren;
    TranslatorProtocol* m_pProtocol = nullptr;
};
