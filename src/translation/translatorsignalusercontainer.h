#pragma once

class TranslatorSignal;

// What arrays and structs share about the signals below them.
namespace TranslatorSignalUserContainer {

// Whether pTarget is pTree or lies anywhere below it. A container taking a signal that holds the container
// itself would recurse without end on receive, transmit and clone.
bool contains(const TranslatorSignal* pTree, const TranslatorSignal* pTarget);

} // namespace TranslatorSignalUserContainer
