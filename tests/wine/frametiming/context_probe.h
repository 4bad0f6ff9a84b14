// context_probe.h - test equipment: a Direct3D 11 immediate context watched from the inside, for
// the frame-timing program. Not part of the product; it changes nothing the renderer draws.
//
// Attach gives the context (and its device) a copy of its method table in which every method first
// counts its call and then runs the real one: a frame's device calls are counted per method, and
// a state-setting call that sets exactly what is already bound since the frame began counts as a
// repeat. The draws (Draw, DrawInstanced) are the passes: in a timed frame each one is followed by
// a timestamp (with a flush, see Stamp in context_probe.cpp); in a described frame each is
// bracketed by a pipeline-statistics and an occlusion query and its target, blending, the clears
// before it and the textures its pixel shader samples are noted, for the bytes-per-frame model.
// The device's CreateVertexShader and CreatePixelShader note which slots each shader reads (from
// its bytecode, through D3DReflect), so that only what a pass really samples is counted.
//
// Any renderer drawing on the context is measured unchanged: attach right after the device is
// made (the createDevice seam of render_seams.h), detach before the device goes. One thread; the
// probe's own calls go to the real methods and are not counted.
#pragma once

#include <d3d11.h>
#include <wrl/client.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ContextProbe {
public:
    // A texture or buffer a pass reads: its format (DXGI_FORMAT_UNKNOWN for a buffer), level-0 size,
    // mip levels and the bytes the model counts for it (every level once; for a structured buffer
    // the elements the draw reads).
    struct Source {
        DXGI_FORMAT format;
        uint32_t width, height, mips;
        uint64_t bytes;
    };
    // One draw of a frame.
    struct Pass {
        bool instanced;
        uint32_t vertices, instances;
        DXGI_FORMAT targetFormat;
        uint32_t targetWidth, targetHeight;
        bool blend;                  // the blend state blends render target 0
        uint64_t clearedBytes;       // render targets cleared since the draw before (their size)
        std::vector<Source> sources; // pixel-shader textures, then vertex-shader buffers
        int64_t fragments;           // pixel-shader invocations; -1 when the query is not offered
        int64_t written;             // samples written (passed the occlusion query); -1 likewise
        double ms;                   // GPU time from the stamp before (timed frames)
    };
    struct Frame {
        std::vector<Pass> passes;
        double ms = 0.0;   // GPU time from the frame's first stamp to its last
        bool timed = false; // false: the disjoint query failed or the clock changed
        uint64_t calls = 0;
        uint64_t repeats = 0;
        std::map<std::string, uint64_t> callsByMethod;
    };

    ContextProbe() = default;
    ~ContextProbe() { Detach(); }
    ContextProbe(const ContextProbe&) = delete;
    ContextProbe& operator=(const ContextProbe&) = delete;

    // False (nothing changed) when the tables cannot be copied or the queries cannot be made.
    bool Attach(ID3D11Device* device, ID3D11DeviceContext* context);
    // Puts the real method tables back. Harmless twice.
    void Detach();
    ID3D11DeviceContext* Context() const { return context_; }

    // A frame: the calls between Begin and End are counted; `timed` stamps every draw, otherwise
    // every draw is described. End waits for the GPU.
    void BeginFrame(bool timed);
    Frame EndFrame();

private:
    friend struct ProbeHooks;
    struct Table {
        void** real = nullptr;        // the object's own table
        std::vector<void*> copy;      // what the object points to while attached
        void* object = nullptr;       // whose first word is swapped
        void* thunks = nullptr;       // executable code: one counting jump per slot
    };
    // While it lives, the context and the device use their real tables: the probe's own calls.
    class RealCalls {
    public:
        explicit RealCalls(ContextProbe& probe);
        ~RealCalls();
    private:
        ContextProbe& probe_;
    };

    bool CopyTable(void* object, size_t slots, Table& table, uint64_t* counters);
    void Restore(Table& table);
    void SwapIn(bool probed);
    static ContextProbe* Of(ID3D11DeviceContext* context);
    static ContextProbe* OfDevice(ID3D11Device* device);

    void Stamp();
    void BeforeDraw();
    void AfterDraw(bool instanced, uint32_t vertices, uint32_t instances);
    void NoteClear(ID3D11RenderTargetView* view);
    void DescribeSources(Pass& pass);
    // A state-setting call: `keys` are the bindings it sets, `values` what it sets them to.
    void NoteBinding(const std::vector<uint64_t>& keys, const std::vector<std::string>& values);
    void ForgetShaderResourceBindings();
    void NoteShader(void* shader, const void* bytecode, size_t length, bool pixel);

    ID3D11Device* device_ = nullptr;
    ID3D11DeviceContext* context_ = nullptr;
    Table contextTable_, deviceTable_;
    std::vector<uint64_t> counters_; // per context slot
    std::vector<uint64_t> deviceCounters_;

    bool inFrame_ = false;
    bool timed_ = false;
    Microsoft::WRL::ComPtr<ID3D11Query> disjoint_, statistics_, occlusion_;
    std::vector<Microsoft::WRL::ComPtr<ID3D11Query>> stamps_;
    size_t stampsUsed_ = 0;
    std::vector<Pass> passes_;
    uint64_t clearedBytes_ = 0;
    uint64_t repeats_ = 0;
    std::map<uint64_t, std::string> bound_; // bindings set since the frame began

    // The slots each shader reads: pixel-shader textures, vertex-shader structured buffers.
    std::map<void*, std::vector<uint32_t>> shaderSlots_;
};
