// Writes the sound end-to-end test's fixture: an NSF file whose songs are each one pulse tone, and
// prints the first one's pitch in Hz.
// Usage: make_tune <file> <period>...
#include "tunefixture.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fputs("usage: make_tune <file> <period>...\n", stderr);
        return EXIT_FAILURE;
    }
    TuneFixture::Tune tune;
    tune.songs.clear();
    for (int i = 2; i < argc; ++i)
        tune.songs.append({std::atoi(argv[i]), 15});
    tune.title = "Sine Of The Times";
    QFile file(QFile::decodeName(argv[1]));
    const QByteArray bytes = TuneFixture::NsfBytes(tune);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return EXIT_FAILURE;
    std::printf("%.3f\n", TuneFixture::PulseHz(tune.songs[0].period));
    return EXIT_SUCCESS;
}
