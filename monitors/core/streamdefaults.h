// Defaults of the streaming group that every monitor dialog shares (settings group
// "StreamAnalyzer").
#ifndef MONITORS_CORE_STREAMDEFAULTS_H
#define MONITORS_CORE_STREAMDEFAULTS_H

namespace streamdefaults {

struct Analyzer
{
    const char* name;
    const char* executable; // before environment expansion
    const char* parameters;
};

// Slots 1 to 5 of the analyzer selector; its item 0 stands for no analyzer.
inline constexpr Analyzer kAnalyzers[5] = {
    {"TSReader", "%ProgramFiles%\\COOL.STF\\TSReader\\TSReader.exe", "-s TSReader_TCP %ip% %port%"},
    {"VLC", "%ProgramFiles%\\VideoLAN\\VLC\\VLC.exe", "%proto%://%ip%:%port%"},
    {"Analyzer3", "%ProgramFiles%", "%proto%://%ip%:%port%"},
    {"Analyzer4", "%ProgramFiles%", "%proto%://%ip%:%port%"},
    {"Analyzer5", "%ProgramFiles%", "%proto%://%ip%:%port%"},
};
inline constexpr int kAnalyzerSlots = 5;
inline constexpr const char* kNoAnalyzer = "-----------";

} // namespace streamdefaults

#endif
