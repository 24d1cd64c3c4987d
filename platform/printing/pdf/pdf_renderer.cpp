/*
 * Turns laid-out pages into a stream of PDF bytes, using fontconfig to find the font, FreeType to
 * read it and cairo to draw. The caller gets a font path from monospaceFontFile and hands it to
 * renderPdf, which starts the font library and leaves the work to drawPages. There each page's
 * glyphs are gathered into runs of one line and one pitch, and cairo passes the finished bytes
 * through writePiece to the caller's function. Lifetimes matter throughout: the font library must
 * outlast the face, and the write state must outlast the surface. Failures of the libraries become
 * std::runtime_error.
 */
#include "platform/printing/pdf/pdf_renderer.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/core/cp437.h"

namespace zp {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFontFamily = "DejaVu Sans Mono";
constexpr const char* kDebianFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr const char* kFontPackage = "fonts-dejavu-core";
// Where the baseline lies within a line, from its top.
constexpr double kBaselineInLine = 0.8;

// The error_code form makes a path that cannot be examined count as no file instead of throwing.
bool isFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The font fontconfig gives for the family, when it is that family.
fs::path fontconfigFile() {
    // Loads a configuration of its own, which is destroyed below; an empty path is the answer
    // whenever a step fails.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) return {};
    fs::path found;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kFontFamily));
    if (pattern != nullptr) {
        // FcFontMatch expects both substitutions to have been made on the pattern, first the
        // configuration's rules, then the defaults.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        if (match != nullptr) {
            FcChar8* family = nullptr;
            FcChar8* file = nullptr;
            // fontconfig answers with the nearest font it has even when the family is not
            // installed, so the name is compared. Both strings belong to `match`; the path is
            // copied into `found` before the pattern is destroyed.
            if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
                FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
                std::string(reinterpret_cast<const char*>(family)) == kFontFamily)
                found = reinterpret_cast<const char*>(file);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    return found;
}

// Lets std::unique_ptr release a cairo object through its own C function, which is part of the
// type, so the pointer carries no extra data.
template <typename T, void (*Destroy)(T*)>
struct Destroyer {
    void operator()(T* object) const {
        if (object != nullptr) Destroy(object);
    }
};
using Surface = std::unique_ptr<cairo_surface_t, Destroyer<cairo_surface_t, cairo_surface_destroy>>;
using Context = std::unique_ptr<cairo_t, Destroyer<cairo_t, cairo_destroy>>;
using FontFace = std::unique_ptr<cairo_font_face_t, Destroyer<cairo_font_face_t, cairo_font_face_destroy>>;
using ScaledFont = std::unique_ptr<cairo_scaled_font_t, Destroyer<cairo_scaled_font_t, cairo_scaled_font_destroy>>;

// Owns the FreeType library for one rendering. It cannot be copied, because two owners would end
// the same library twice.
class FreeType {
public:
    FreeType() {
        if (FT_Init_FreeType(&library_) != 0) throw std::runtime_error("the font library cannot be started");
    }
    ~FreeType() { FT_Done_FreeType(library_); }
    FreeType(const FreeType&) = delete;
    FreeType& operator=(const FreeType&) = delete;
    FT_Library get() const { return library_; }

private:
    FT_Library library_ = nullptr;
};

// What writePiece needs on each call: the caller's function, borrowed for the length of the
// drawing, and a note that it refused a piece.
struct WriteState {
    const std::function<bool(std::string_view)>* write;
    bool failed = false;
};

// cairo calls this with each piece of the document. A refusal is handed to cairo as an error
// status and also kept in `failed`, so that drawPages can tell a failed write from other errors
// once the surface is finished.
cairo_status_t writePiece(void* closure, const unsigned char* data, unsigned int length) {
    auto* state = static_cast<WriteState*>(closure);
    if (!(*state->write)(std::string_view(reinterpret_cast<const char*>(data), length))) {
        state->failed = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

void check(cairo_status_t status, const char* what) {
    if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error(std::string(what) + ": " + cairo_status_to_string(status));
}

// The glyph of each code page 437 byte in the face: the font's own, or "?"
// where it has none.
std::array<unsigned long, 256> glyphIndexes(FT_Face face) {
    std::array<unsigned long, 256> indexes{};
    const FT_UInt question = FT_Get_Char_Index(face, '?');
    for (int byte = 0; byte < 256; ++byte) {
        // FreeType gives index 0 for a character the font lacks; that would draw the font's
        // missing-glyph mark, so "?" takes its place.
        const FT_UInt index = FT_Get_Char_Index(face, cp437::toUnicode(static_cast<std::uint8_t>(byte)));
        indexes[static_cast<std::size_t>(byte)] = index != 0 ? index : question;
    }
    return indexes;
}

// One line's glyphs of one pitch, drawn with their text.
class LineRun {
public:
    void add(const PlacedGlyph& glyph, unsigned long index, double baseline) {
        glyphs_.push_back({index, paper::kLeftMargin + glyph.x, baseline});
        const std::size_t before = text_.size();
        text_ += cp437::utf8(glyph.byte);
        // Ties one glyph to the bytes of its UTF-8 text, which is what makes the drawn line
        // searchable. "A" gives {1, 1}; the box line of byte 0xC4, three bytes in UTF-8, gives {3,
        // 1}. The byte counts must add up to the whole text, or cairo rejects the run.
        clusters_.push_back({static_cast<int>(text_.size() - before), 1});
    }
    bool empty() const { return glyphs_.empty(); }
    // Draws what was gathered and empties the run, so the same object serves the next line or
    // pitch. An empty run draws nothing.
    void draw(cairo_t* cr, cairo_scaled_font_t* font) {
        if (glyphs_.empty()) return;
        cairo_set_scaled_font(cr, font);
        cairo_show_text_glyphs(cr, text_.data(), static_cast<int>(text_.size()), glyphs_.data(),
                               static_cast<int>(glyphs_.size()), clusters_.data(), static_cast<int>(clusters_.size()),
                               cairo_text_cluster_flags_t(0));
        glyphs_.clear();
        clusters_.clear();
        text_.clear();
    }

private:
    std::vector<cairo_glyph_t> glyphs_;
    std::vector<cairo_text_cluster_t> clusters_;
    std::string text_;
};

// Draws the pages with the faces of `library`.
void drawPages(const std::vector<PrintedPage>& pages, const fs::path& fontFile,
               const std::function<bool(std::string_view)>& write, FT_Library library) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, fontFile.c_str(), 0, &face) != 0)
        throw std::runtime_error("the font " + fontFile.string() + " cannot be read");
    // The face lives as long as cairo holds it.
    FontFace fontFace(cairo_ft_font_face_create_for_ft_face(face, 0));
    static const cairo_user_data_key_t kFaceKey{};
    // From here the FreeType face is released when cairo lets go of its font face, which may be
    // later than the end of drawPages, as cairo caches fonts. If the tie cannot be made, the
    // callback will not run and the face is released by hand.
    if (cairo_font_face_set_user_data(fontFace.get(), &kFaceKey, face,
                                      [](void* held) { FT_Done_Face(static_cast<FT_Face>(held)); }) !=
        CAIRO_STATUS_SUCCESS) {
        FT_Done_Face(face);
        throw std::runtime_error("the font " + fontFile.string() + " cannot be used");
    }
    const std::array<unsigned long, 256> indexes = glyphIndexes(face);

    // The font's own advance, so that its glyphs stand on the pitch.
    double advance = 0.6;
    // FT_LOAD_NO_SCALE leaves the advance in font units: 1233 units in an em of 2048 give 0.602 of
    // the font size. "M" can stand for every glyph because the font is monospace; 0.6 remains when
    // it cannot be read.
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, 'M'), FT_LOAD_NO_SCALE) == 0 && face->units_per_EM > 0)
        advance = static_cast<double>(face->glyph->advance.x) / face->units_per_EM;

    WriteState state{&write};
    // The surface keeps the address of `state` and may still write while it is being destroyed, so
    // `state` has to be declared before it.
    Surface surface(cairo_pdf_surface_create_for_stream(writePiece, &state, paper::kPageWidth, paper::kPageHeight));
    check(cairo_surface_status(surface.get()), "the PDF cannot be made");
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "zppdf");
    Context cr(cairo_create(surface.get()));

    cairo_font_options_t* options = cairo_font_options_create();
    // Hinting would round advances and shapes to a pixel grid, and the glyphs would no longer fit
    // the exact pitch.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    const auto scaled = [&](double pitch) {
        cairo_matrix_t size, identity;
        // Picks the font size whose advance equals the pitch: a pitch of 7.2 with an advance of
        // 0.6 gives size 12, and 12 * 0.6 is 7.2 again.
        cairo_matrix_init_scale(&size, pitch / advance, pitch / advance);
        cairo_matrix_init_identity(&identity);
        return ScaledFont(cairo_scaled_font_create(fontFace.get(), &size, &identity, options));
    };
    const ScaledFont normal = scaled(paper::kNormalPitch);
    const ScaledFont compressed = scaled(paper::kCompressedPitch);
    cairo_font_options_destroy(options);
    check(cairo_scaled_font_status(normal.get()), "the font cannot be scaled");
    check(cairo_scaled_font_status(compressed.get()), "the font cannot be scaled");

    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    for (const PrintedPage& page : pages) {
        LineRun run;
        int line = -1;
        bool pitch = false;
        for (const PlacedGlyph& glyph : page.glyphs) {
            // A new line or a change of pitch closes the run, since one run has one scaled font.
            // On the first glyph the run is still empty, so this only sets the line and pitch.
            if (glyph.line != line || glyph.compressed != pitch) {
                run.draw(cr.get(), (pitch ? compressed : normal).get());
                line = glyph.line;
                pitch = glyph.compressed;
            }
            run.add(glyph, indexes[glyph.byte], paper::kTopMargin + (glyph.line + kBaselineInLine) * paper::kLineHeight);
        }
        // No change of line follows the last glyph, so the last run is drawn here. A page without
        // glyphs still gets its blank sheet.
        run.draw(cr.get(), (pitch ? compressed : normal).get());
        cairo_show_page(cr.get());
    }
    if (pages.empty()) cairo_show_page(cr.get());
    check(cairo_status(cr.get()), "the PDF cannot be drawn");
    cr.reset();
    // Finishing writes the rest of the document through writePiece, so a full disk may first show
    // here; `failed` and the surface's status are therefore read afterwards.
    cairo_surface_finish(surface.get());
    if (state.failed) throw std::runtime_error("the PDF cannot be written");
    check(cairo_surface_status(surface.get()), "the PDF cannot be finished");
}

}  // namespace

fs::path monospaceFontFile() {
    // The path from fontconfig counts only when a regular file is there; otherwise Debian's usual
    // place is tried.
    if (fs::path file = fontconfigFile(); !file.empty() && isFile(file)) return file;
    if (isFile(kDebianFontFile)) return kDebianFontFile;
    throw std::runtime_error(std::string("no monospace font: the font ") + kFontFamily +
                             " is not installed (Debian package " + kFontPackage + ")");
}

void renderPdf(const std::vector<PrintedPage>& pages, const fs::path& fontFile,
               const std::function<bool(std::string_view)>& write) {
    // Drawing is a function of its own so that its cairo objects are gone when it returns: cairo's
    // static data may be reset only when none is in use, and cached faces must go before
    // `freeType` ends the library.
    FreeType freeType;
    drawPages(pages, fontFile, write, freeType.get());
    // cairo keeps fonts for later use; they go before the font library.
    cairo_debug_reset_static_data();
}

}  // namespace zp
