// Links rows to their parents and children and tells the protocol at the root when the rows below it
// change.
#include "translation/translatornode.h"

#include "translation/translatorprotocol.h"

TranslatorNode::TranslatorNode(const QString& strName, const QString& strFunction)
    : m_strName(strName)
    , m_strFunction(strFunction)
{
}

TranslatorNode::~TranslatorNode()
{
    // Detaching in both directions means neither the parent nor any child keeps a pointer to this
    // node. Children are orphaned, not deleted, since their model objects own them.
    if (m_pParent)
        m_pParent->removeChild(this);
    for (TranslatorNode* pChild : std::as_const(m_lChildren))
        pChild->m_pParent = nullptr;
}

QString TranslatorNode::text(int iColumn) const
{
    switch (iColumn) {
    case COLUMN_NAME:
        return m_strName;
    case COLUMN_FUNCTION:
        return m_strFunction;
    default:
        return QString();
    }
}

void TranslatorNode::appendChild(TranslatorNode* pChild)
{
    // A null child or the node itself is ignored.
    if (!pChild || pChild == this)
        return;
    // Taking the child from its old parent first also notifies that parent's protocol, so both
    // trees are redrawn.
    if (pChild->m_pParent)
        pChild->m_pParent->removeChild(pChild);
    pChild->m_pParent = this;
    m_lChildren.append(pChild);
    notifyChanged();
}

void TranslatorNode::removeChild(TranslatorNode* pChild)
{
    // Only a direct child is removed; a node below another parent is left alone.
    if (!pChild || pChild->m_pParent != this)
        return;
    m_lChildren.removeOne(pChild);
    pChild->m_pParent = nullptr;
    notifyChanged();
}

TranslatorProtocol* TranslatorNode::protocol() const
{
    const TranslatorNode* pNode = this;
    // The walk climbs to the root, and only the root's protocol counts, so a tree not headed by a
    // protocol row gives null and notifyChanged() tells nobody.
    while (pNode->m_pParent)
        pNode = pNode->m_pParent;
    return pNode->m_pProtocol;
}

void TranslatorNode::notifyChanged() const
{
    if (TranslatorProtocol* pProtocol = protocol())
        pProtocol->itemChanged();
}
