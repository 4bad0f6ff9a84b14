/* settings.h - the user's settings as one plain value.
 *
 * Settings is copied whole wherever it goes: from the store to the dialog, each renderer and each
 * simulation. The header is C-compatible so the core can use it; in C++ a default-constructed
 * Settings holds the defaults below. Registry loading and saving live on the Windows side
 * (windows/settings/settings_store.h); each field's registry name, range and dialog control are
 * its row in windows/settings/settings_fields.h, which a new field must join.
 *
 * Switches are 32-bit integers: 0 is off and any other value is on. Every consumer tests for
 * non-zero; the store keeps the exact integer it finds, the dialog always writes 0 or 1. */
#ifndef GLIMMERFALL_SETTINGS_H
#define GLIMMERFALL_SETTINGS_H

#include <stdint.h>

#ifdef __cplusplus
#define GF_DEFAULT(value) = value
#else
#define GF_DEFAULT(value)
#endif

/* Glyph sets, by the value of Settings.encoding. */
enum {
    GF_ENCODING_MATRIX = 0,
    GF_ENCODING_BINARY = 1,
    GF_ENCODING_HEXADECIMAL = 2,
    GF_ENCODING_DECIMAL = 3,
    GF_ENCODING_DNA = 4,
    GF_ENCODING_KATAKANA = 5,
    GF_ENCODING_CUSTOM = 6,         /* the characters of Settings.customGlyphs */
    GF_ENCODING_COUNT = 7
};

/* Settings.customGlyphs holds at most this many UTF-16 code units, its terminating zero included. */
#define GF_CUSTOM_GLYPHS_UNITS 1024

/* Frame rates, by the value of Settings.frameRate. */
enum {
    GF_FRAME_RATE_UP_TO_60 = 0,     /* "Up to 60 frames a second" */
    GF_FRAME_RATE_DISPLAY = 1,      /* "The display's refresh rate" */
    GF_FRAME_RATE_30 = 2,           /* "30 frames a second (saves power)" */
    GF_FRAME_RATE_COUNT = 3
};

/* Colour palettes, by the value of Settings.palette. Green is the rain as it always was. */
enum {
    GF_PALETTE_GREEN = 0,
    GF_PALETTE_AMBER = 1,
    GF_PALETTE_BLUE = 2,
    GF_PALETTE_RED = 3,
    GF_PALETTE_WHITE = 4,
    GF_PALETTE_CUSTOM = 5,
    GF_PALETTE_COUNT = 6
};

typedef struct Settings {
    double density        GF_DEFAULT(0.42); /* "Glyph density", 0 sparse .. 1 dense */
    double speed          GF_DEFAULT(0.08); /* "Glyph speed", 0 slow .. 1 fast */
    double bloomIntensity GF_DEFAULT(0.53); /* "Glow intensity", 0 subtle .. 1 intense */
    int32_t encoding      GF_DEFAULT(0);    /* glyph set, GF_ENCODING_* */
    int32_t fog           GF_DEFAULT(1);
    int32_t waves         GF_DEFAULT(1);
    int32_t panning       GF_DEFAULT(0);
    int32_t textured      GF_DEFAULT(1);
    int32_t wireframe     GF_DEFAULT(0);
    int32_t showFPS       GF_DEFAULT(0);
    int32_t bloom         GF_DEFAULT(1);
    int32_t hdr           GF_DEFAULT(1);
    int32_t monitors      GF_DEFAULT(0);    /* 0 each monitor its own rain, 1 main monitor only,
                                               2 one rain across all monitors */
    int32_t palette       GF_DEFAULT(0);    /* colour of the rain, GF_PALETTE_* */
    int32_t customColor   GF_DEFAULT(0x0019FF42); /* 0x00RRGGBB, used only by GF_PALETTE_CUSTOM */
    double glyphSize      GF_DEFAULT(0.5);  /* "Glyph size", 0 half .. 0.5 as designed .. 1 double */
    int32_t frameRate     GF_DEFAULT(0);    /* GF_FRAME_RATE_* */
    int32_t powerSaverOnBattery GF_DEFAULT(1); /* at most 30 frames a second on battery or battery
                                                  saver */
    uint16_t customGlyphs[GF_CUSTOM_GLYPHS_UNITS] GF_DEFAULT({}); /* the "Custom" glyph set's
                                               characters as typed: UTF-16, zero-terminated, empty
                                               by default (gf_custom_glyphs cleans them) */
} Settings;

#undef GF_DEFAULT

#endif /* GLIMMERFALL_SETTINGS_H */
