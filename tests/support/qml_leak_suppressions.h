#pragma once

// Leaks that are not ours, for the QML test programs (include once per program):
// - Qt Quick's software scene graph (the offscreen platform's) never frees an image's texture
//   when its window goes; the full allocation stacks are needed to name it, so allocations are
//   unwound the slow way;
// - the media stack (glib at library load, the PulseAudio device probe of GStreamer) keeps
//   allocations for the life of the process, more so on a machine without sound.
extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    return "leak:QSGRenderContext::textureForFactory\n"
           "leak:QQuickTextureFactory::textureFactoryForImage\n"
           "leak:libgstpulseaudio.so\n"
           "leak:libpulse.so\n"
           "leak:libglib-2.0.so\n";
}
