// What a report looks up again and again (test indices, sections, events, time stamps), built once per
// report.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <utility>

class ConfigItemTestObject;
class Test;

// What one report looks up again and again, built once per report: each test's index, the tests that get a
// section, the events of each section and the time stamp text of each event. Only tests of the object's list
// are followed; an event of any other test belongs to no section and links to the object's.
class TestReportIndex
{
public:
    explicit TestReportIndex(const ConfigItemTestObject& to);

    // Position in the object's list of all tests; -1 for none and for a test not in the list.
    int testIndex(const Test* pTest) const { return m_hashIndices.value(pTest, -1); }
    // Whether the Tests page has a section of the test; always for none (the test object).
    bool hasSection(const Test* pTest) const { return !pTest || m_hashSections.contains(pTest); }
    // Shown and active tests, in the order of the list of all tests.
    const QList<const Test*>& sectionTests() const { return m_lSectionTests; }
    // Events (indices into the event list) of the test and its children; for none those of the object and
    // its top-level tests.
    const QList<int>& sectionEvents(const Test* pTest) const;
    QStringView timeStamp(int iEvent) const
    {
        const auto [iStart, iLength] = m_lTimeStamps.at(iEvent);
        return QStringView(m_strTimeStamps).mid(iStart, iLength);
    }

private:
    bool isShown(const Test* pTest) const;

    QHash<const Test*, int> m_hashIndices;
    QHash<const Test*, bool> m_hashSections;
    QList<const Test*> m_lSectionTests;
    // Per test index + 1; the first for the test object.
    QList<QList<int>> m_lEvents;
    // All time stamp texts one after another; per event its start and length.
    QString m_strTimeStamps;
    QList<std::pair<qsizetype, qsizetype>> m_lTimeStamps;
};
