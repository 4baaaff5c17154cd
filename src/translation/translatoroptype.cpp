// The tables of property and method operation types, and the lookup by element name.
#include "translation/translatoroptype.h"

namespace {

using L = QLatin1StringView;

// Property operation types. Where one name ends another, the longer one comes first. For example,
// "Volume.SetGet" stops at "SetGet" (2) before "Set" or "Get" can match, and "Volume.Set" passes
// "SetGet" and stops at "Set" (0).
const TranslatorOpType g_aPropertyTypes[] = {
    {L("SetGet"), 2},     {L("Set"), 0},           {L("Get"), 1},     {L("Increment"), 3},
    {L("Decrement"), 4},  {L("GetInterface"), 5},  {L("ErrorAck"), 9}, {L("Status"), 12},
    {L("Interface"), 14}, {L("Error"), 15},
};

// Method operation types follow the same order rule. "StartResultAck" precedes "ResultAck", and
// "StartResult" precedes both "Start" and "Result", so each suffix picks the longest name it ends
// with.
const TranslatorOpType g_aMethodTypes[] = {
    {L("StartResult"), 2},     {L("Start"), 0},       {L("Abort"), 1},       {L("GetInterface"), 5},
    {L("StartResultAck"), 6},  {L("AbortAck"), 7},    {L("StartAck"), 8},    {L("ErrorAck"), 9},
    {L("ProcessingAck"), 10},  {L("Processing"), 11}, {L("Result"), 12},     {L("ResultAck"), 13},
    {L("Interface"), 14},      {L("Error"), 15},
};

// Returned when no entry ends the name, including an empty name. Its number gives a mask bit of 0.
const TranslatorOpType g_translateError{L("TranslateError"), TranslatorOpType::kTranslateError};

} // namespace

// Returns a reference into a static table, so it stays valid for the whole run.
const TranslatorOpType& TranslatorOpType::find(QStringView strElementName, bool bMethod)
{
    if (bMethod) {
        for (const TranslatorOpType& opType : g_aMethodTypes) {
            // Case-sensitive suffix test, so "volume.setget" finds nothing.
            if (strElementName.endsWith(opType.strName))
                return opType;
        }
    } else {
        for (const TranslatorOpType& opType : g_aPropertyTypes) {
            if (strElementName.endsWith(opType.strName))
                return opType;
        }
    }
    return g_translateError;
}
