#include "base/soundplayer.h"

#include <QSound>

namespace {
class SystemSound : public SoundPlayer
{
public:
    void play(const QString& fileName) override { QSound::play(fileName); }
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
