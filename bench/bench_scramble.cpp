// Scrambles a 1 MB order text and prints the time it took.
#include "dispatch/encryptModule.h"

#include <QElapsedTimer>
#include <QTextStream>

// Builds the text before the timer starts, so the average covers just the repeated scrambling
// calls.
int main()
{
    const QByteArray line("7\tEB\t10001\tsupervisor\tEB-10001-0000012345-001_150\tCurrent\tZMW\t2024-12-15\t 1\t 50\t"
                          "Medium\t 101\t 150\tMwansa Trading Ltd\t0000012345\tALT-1\r\n");
    QByteArray text;
    while (text.size() < 1024 * 1024)
        text += line;
    // Whole lines overshoot the size, so the cut leaves exactly 1,048,576 bytes.
    text.truncate(1024 * 1024);

    QElapsedTimer timer;
    timer.start();
    const int rounds = 20;
    qsizetype size = 0;
    for (int i = 0; i < rounds; ++i)
        size += encryptModule::scrambleBytes(text).size();
    // Total nanoseconds become milliseconds a round: 40,000,000 ns over 20 rounds gives 2 ms.
    const double ms = timer.nsecsElapsed() / 1e6 / rounds;
    QTextStream(stdout) << "scrambled 1 MB in " << ms << " ms on average over " << rounds << " rounds ("
                        << size / rounds << " bytes out)\n";
    return 0;
}
