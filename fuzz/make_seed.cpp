// Writes the pictures and the sound of a readable file into a file of the format of the output's
// extension, for the formats that no other tool makes. Usage: make_seed INPUT OUTPUT
#include <cstdio>

#include "kiv.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: make_seed INPUT OUTPUT\n", stderr);
        return 2;
    }
    FileInfo info{};
    KivFileRec* input = KivFileOpen(argv[1], KIV_SEQ_NONE, &info, nullptr, 0);
    KivFileRec* output = KivFileCreate(argv[2]);
    if (input == nullptr || output == nullptr) return 1;
    if (info.hasVideo) KivFileSetVideoFormat(output, info.width, info.height, info.bpp, info.fps > 0 ? info.fps : 10);
    if (info.hasAudio)
        KivFileSetAudioFormat(output, static_cast<int32_t>(info.sampleRate), info.channels, info.bits, K_AUTO);
    Qimg* frame = KivImgAlloc();
    for (int32_t n = 0; n < info.frames; ++n) {
        if (KivImgLoad(frame, input, n) == KIV_RESULT_OK) KivImgSave(frame, output);
    }
    SndRec* sound = KivSndAlloc();
    if (info.hasAudio && KivSndLoad(sound, input, 0, info.sampleFrames) == KIV_RESULT_OK) KivSndSave(sound, output);
    KivSndFree(sound);
    KivImgFree(frame);
    KivFileClose(input);
    KivFileClose(output);
    return 0;
}
