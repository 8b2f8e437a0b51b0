#include "base/soundplayer.h"

#include <QtGlobal>

#include "base/module.h"

namespace {
// Qt Multimedia sits in a module beside the program and is loaded by the first sound: most
// sessions play none, and it pulls in the sound server's libraries.
class SystemSound : public SoundPlayer
{
public:
    void play(const QString& fileName) override
    {
        if (!tried) {
            tried = true;
            QString error;
            player = reinterpret_cast<Play>(module::entry("libveltra2-sound.so", "veltra2_play_sound", &error));
            if (!player)
                qWarning("No sound: libveltra2-sound.so cannot be loaded (%s)", qPrintable(error));
        }
        if (player)
            player(fileName.toUtf8().constData());
    }

private:
    using Play = void (*)(const char*);
    bool tried = false;
    Play player = nullptr;
};

SoundPlayer* installed = nullptr;
} // namespace

SoundPlayer::~SoundPlayer() = default;

SoundPlayer& SoundPlayer::instance()
{
    static SystemSound system;
    return installed ? *installed : system;
}

void SoundPlayer::setInstance(SoundPlayer* p)
{
    installed = p;
}
