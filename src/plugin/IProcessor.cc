#include <tarrow/IProcessor.h>

// Defined out of line so that the class's members and virtual table are
// emitted in, and exported from, the library.
IProcessor::IProcessor() = default;
IProcessor::IProcessor(const IProcessor&) = default;
IProcessor::~IProcessor() = default;
IProcessor& IProcessor::operator=(const IProcessor&) = default;
