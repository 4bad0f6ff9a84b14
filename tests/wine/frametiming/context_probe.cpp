// context_probe.cpp - the watched context (see context_probe.h).
//
// A method table is an array of function pointers that a COM object's first word points to. The
// probe copies it, points the object at the copy and fills the copy with thunks, one per slot, each
// a few machine instructions made at run time: add one to the slot's counter, jump on. Most jump to
// the real method; the draws, the clears, the state setters and the two shader creations jump to a
// hook of the same signature here, which does its part and calls the real method with the real
// table swapped back in. A slot's number comes from the C++ member pointer of its method (the
// Itanium C++ ABI that g++ uses: a virtual method's pointer is one more than its byte offset in
// the table), so no table of slot numbers is kept by hand.
#include "context_probe.h"

#include <d3d11_1.h>
#include <d3d11_2.h>
#include <d3d11_3.h>
#include <d3d11_4.h>
#include <d3d11shader.h>
#include <d3dcompiler.h>
#include <windows.h>

#include <cstring>

using Microsoft::WRL::ComPtr;

namespace {

template <class Method> size_t SlotOf(Method method)
{
    static_assert(sizeof(Method) == 2 * sizeof(ptrdiff_t), "a member pointer of the Itanium C++ ABI");
    ptrdiff_t raw[2];
    memcpy(raw, &method, sizeof raw);
    return static_cast<size_t>(raw[0] - 1) / sizeof(void*);
}

// Methods of each interface, IUnknown's included (the headers' C method tables).
constexpr size_t kContextMethods[] = {115, 134, 144, 147, 149}; // ID3D11DeviceContext .. 4
constexpr size_t kDeviceMethods[] = {43, 50, 54, 65, 67, 69};   // ID3D11Device .. 5
// Room for an implementation's own virtual methods after the interface's (a C++ destructor).
constexpr size_t kSlack = 16;
constexpr size_t kThunkBytes = 32;

// The methods of the most derived interface the object answers with the same pointer.
template <size_t N> size_t MethodsOf(IUnknown* object, const IID* const (&iids)[N], const size_t (&methods)[N])
{
    size_t count = methods[0];
    for (size_t n = 1; n < N; ++n) {
        void* other = nullptr;
        if (SUCCEEDED(object->QueryInterface(*iids[n], &other)) && other) {
            if (other == object)
                count = methods[n];
            static_cast<IUnknown*>(other)->Release();
        }
    }
    return count;
}

std::map<ID3D11DeviceContext*, ContextProbe*>& Contexts()
{
    static std::map<ID3D11DeviceContext*, ContextProbe*> probes;
    return probes;
}
std::map<ID3D11Device*, ContextProbe*>& Devices()
{
    static std::map<ID3D11Device*, ContextProbe*> probes;
    return probes;
}

uint32_t BytesPerPixel(DXGI_FORMAT format)
{
    switch (format) {
    case DXGI_FORMAT_R32G32B32A32_FLOAT: return 16;
    case DXGI_FORMAT_R16G16B16A16_FLOAT: return 8;
    case DXGI_FORMAT_R8_UNORM: return 1;
    case DXGI_FORMAT_R16_FLOAT: return 2;
    default: return 4; // the 8-bit colour formats, R10G10B10A2, R11G11B10
    }
}

// The level-0 size, mips and format of the texture behind a view; false when it is none.
bool TextureOf(ID3D11View* view, D3D11_TEXTURE2D_DESC& desc)
{
    if (!view)
        return false;
    ComPtr<ID3D11Resource> resource;
    view->GetResource(&resource);
    ComPtr<ID3D11Texture2D> texture;
    if (!resource || FAILED(resource.As(&texture)))
        return false;
    texture->GetDesc(&desc);
    return true;
}

uint64_t AllLevelsBytes(const D3D11_TEXTURE2D_DESC& d)
{
    uint64_t bytes = 0;
    for (UINT level = 0; level < d.MipLevels; ++level) {
        const uint64_t w = d.Width >> level ? d.Width >> level : 1;
        const uint64_t h = d.Height >> level ? d.Height >> level : 1;
        bytes += w * h * BytesPerPixel(d.Format);
    }
    return bytes;
}

// A binding's key: the method's slot and the register (or 0).
uint64_t Key(size_t method, UINT index)
{
    return (static_cast<uint64_t>(method) << 16) | index;
}
template <class T> std::string Bytes(const T& value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

struct NamedSlot {
    const char* name;
    size_t slot;
};
#define CONTEXT_METHOD(m) NamedSlot{#m, SlotOf(&ID3D11DeviceContext::m)}
const std::vector<NamedSlot>& ContextMethodNames()
{
    static const std::vector<NamedSlot> names = {
        CONTEXT_METHOD(VSSetConstantBuffers), CONTEXT_METHOD(PSSetShaderResources),
        CONTEXT_METHOD(PSSetShader), CONTEXT_METHOD(PSSetSamplers), CONTEXT_METHOD(VSSetShader),
        CONTEXT_METHOD(DrawIndexed), CONTEXT_METHOD(Draw), CONTEXT_METHOD(Map), CONTEXT_METHOD(Unmap),
        CONTEXT_METHOD(PSSetConstantBuffers), CONTEXT_METHOD(IASetInputLayout),
        CONTEXT_METHOD(IASetVertexBuffers), CONTEXT_METHOD(IASetIndexBuffer), CONTEXT_METHOD(DrawInstanced),
        CONTEXT_METHOD(IASetPrimitiveTopology), CONTEXT_METHOD(VSSetShaderResources),
        CONTEXT_METHOD(VSSetSamplers), CONTEXT_METHOD(Begin), CONTEXT_METHOD(End), CONTEXT_METHOD(GetData),
        CONTEXT_METHOD(OMSetRenderTargets), CONTEXT_METHOD(OMSetBlendState),
        CONTEXT_METHOD(OMSetDepthStencilState), CONTEXT_METHOD(RSSetState), CONTEXT_METHOD(RSSetViewports),
        CONTEXT_METHOD(RSSetScissorRects), CONTEXT_METHOD(CopySubresourceRegion), CONTEXT_METHOD(CopyResource),
        CONTEXT_METHOD(UpdateSubresource), CONTEXT_METHOD(ClearRenderTargetView),
        CONTEXT_METHOD(GenerateMips), CONTEXT_METHOD(ClearState), CONTEXT_METHOD(Flush),
        CONTEXT_METHOD(PSGetShaderResources), CONTEXT_METHOD(OMGetRenderTargets),
        CONTEXT_METHOD(GSSetShader), CONTEXT_METHOD(HSSetShader), CONTEXT_METHOD(DSSetShader),
        CONTEXT_METHOD(CSSetShader),
    };
    return names;
}
#undef CONTEXT_METHOD

std::string MethodName(size_t slot)
{
    for (const NamedSlot& named : ContextMethodNames())
        if (named.slot == slot)
            return named.name;
    return "slot " + std::to_string(slot);
}

// Waits for a query's result; the GPU works on meanwhile.
template <class T> bool Result(ID3D11DeviceContext* ctx, ID3D11Query* query, T& value)
{
    for (;;) {
        const HRESULT hr = ctx->GetData(query, &value, sizeof value, 0);
        if (hr == S_OK)
            return true;
        if (FAILED(hr))
            return false;
        Sleep(0);
    }
}

} // namespace

// The hooks, each with the signature of its method (the object first).
struct ProbeHooks {
    static void STDMETHODCALLTYPE Draw(ID3D11DeviceContext* self, UINT vertices, UINT start)
    {
        ContextProbe* p = ContextProbe::Of(self);
        p->BeforeDraw();
        {
            ContextProbe::RealCalls real(*p);
            self->Draw(vertices, start);
        }
        p->AfterDraw(false, vertices, 1);
    }
    static void STDMETHODCALLTYPE DrawInstanced(ID3D11DeviceContext* self, UINT vertices, UINT instances,
                                                UINT startVertex, UINT startInstance)
    {
        ContextProbe* p = ContextProbe::Of(self);
        p->BeforeDraw();
        {
            ContextProbe::RealCalls real(*p);
            self->DrawInstanced(vertices, instances, startVertex, startInstance);
        }
        p->AfterDraw(true, vertices, instances);
    }
    static void STDMETHODCALLTYPE ClearRenderTargetView(ID3D11DeviceContext* self, ID3D11RenderTargetView* view,
                                                        const FLOAT colour[4])
    {
        ContextProbe* p = ContextProbe::Of(self);
        ContextProbe::RealCalls real(*p);
        p->NoteClear(view);
        self->ClearRenderTargetView(view, colour);
    }

    // The setters: what they bind is compared with what the frame bound before.
    template <size_t (*Slot)(), class T>
    static void Note(ID3D11DeviceContext* self, UINT start, UINT count, T* const* items)
    {
        std::vector<uint64_t> keys;
        std::vector<std::string> values;
        for (UINT n = 0; n < count; ++n) {
            keys.push_back(Key(Slot(), start + n));
            values.push_back(Bytes(items ? items[n] : nullptr));
        }
        ContextProbe::Of(self)->NoteBinding(keys, values);
    }
#define SLOT_FUNCTION(m) static size_t Slot##m() { return SlotOf(&ID3D11DeviceContext::m); }
    SLOT_FUNCTION(VSSetConstantBuffers)
    SLOT_FUNCTION(PSSetConstantBuffers)
    SLOT_FUNCTION(VSSetShaderResources)
    SLOT_FUNCTION(PSSetShaderResources)
    SLOT_FUNCTION(PSSetSamplers)
#undef SLOT_FUNCTION
#define ARRAY_SETTER(m, T)                                                                            \
    static void STDMETHODCALLTYPE m(ID3D11DeviceContext* self, UINT start, UINT count, T* const* items) \
    {                                                                                                 \
        Note<Slot##m>(self, start, count, items);                                                     \
        ContextProbe::RealCalls real(*ContextProbe::Of(self));                                        \
        self->m(start, count, items);                                                                 \
    }
    ARRAY_SETTER(VSSetConstantBuffers, ID3D11Buffer)
    ARRAY_SETTER(PSSetConstantBuffers, ID3D11Buffer)
    ARRAY_SETTER(VSSetShaderResources, ID3D11ShaderResourceView)
    ARRAY_SETTER(PSSetShaderResources, ID3D11ShaderResourceView)
    ARRAY_SETTER(PSSetSamplers, ID3D11SamplerState)
#undef ARRAY_SETTER

    static void NoteOne(ID3D11DeviceContext* self, size_t slot, const std::string& value)
    {
        ContextProbe::Of(self)->NoteBinding({Key(slot, 0)}, {value});
    }
    static void STDMETHODCALLTYPE PSSetShader(ID3D11DeviceContext* self, ID3D11PixelShader* shader,
                                              ID3D11ClassInstance* const* classes, UINT count)
    {
        NoteOne(self, SlotOf(&ID3D11DeviceContext::PSSetShader), Bytes(shader) + Bytes(count));
        ContextProbe::RealCalls real(*ContextProbe::Of(self));
        self->PSSetShader(shader, classes, count);
    }
    static void STDMETHODCALLTYPE VSSetShader(ID3D11DeviceContext* self, ID3D11VertexShader* shader,
                                              ID3D11ClassInstance* const* classes, UINT count)
    {
        NoteOne(self, SlotOf(&ID3D11DeviceContext::VSSetShader), Bytes(shader) + Bytes(count));
        ContextProbe::RealCalls real(*ContextProbe::Of(self));
        self->VSSetShader(shader, classes, count);
    }
    static void STDMETHODCALLTYPE IASetInputLayout(ID3D11DeviceContext* self, ID3D11InputLayout* layout)
    {
        NoteOne(self, SlotOf(&ID3D11DeviceContext::IASetInputLayout), Bytes(layout));
        ContextProbe::RealCalls real(*ContextProbe::Of(self));
        self->IASetInputLayout(layout);
    }
    static void STDMETHODCALLTYPE IASetPrimitiveTopology(ID3D11DeviceContext* self, D3D11_PRIMITIVE_TOPOLOGY t)
    {
        NoteOne(self, SlotOf(&ID3D11DeviceContext::IASetPrimitiveTopology), Bytes(t));
        ContextProbe::RealCalls real(*ContextProbe::Of(self));
        self->IASetPrimitiveTopology(t);
    }
    static void STDMETHODCALLTYPE RSSetState(ID3D11DeviceContext* self, ID3D11RasterizerState* state)
    {
        NoteOne(self, SlotOf(&ID3D11DeviceContext::RSSetState), Bytes(state));
        ContextProbe::RealCalls real(*ContextProbe::Of(self));
        self->RSSetState(state);
    }
    static void STDMETHODCALLTYPE RSSetViewports(ID3D11DeviceContext* self, UINT count,
                                                 const D3D11_VIEWPORT* viewports)
    {
        std::string value = Bytes(count);
        if (viewports)
            value.append(reinterpret_cast<const char*>(viewports), count * sizeof(D3D11_VIEWPORT));
        NoteOne(self, SlotOf(&ID3D11DeviceContext::RSSetViewports), value);
        ContextProbe::RealCalls real(*ContextProbe::Of(self));
        self->RSSetViewports(count, viewports);
    }
    static void STDMETHODCALLTYPE OMSetRenderTargets(ID3D11DeviceContext* self, UINT count,
                                                     ID3D11RenderTargetView* const* views,
                                                     ID3D11DepthStencilView* depth)
    {
        std::string value = Bytes(count) + Bytes(depth);
        for (UINT n = 0; n < count && views; ++n)
            value += Bytes(views[n]);
        ContextProbe* p = ContextProbe::Of(self);
        NoteOne(self, SlotOf(&ID3D11DeviceContext::OMSetRenderTargets), value);
        // A target bound here leaves no shader view of itself bound: what was bound is not known.
        p->ForgetShaderResourceBindings();
        ContextProbe::RealCalls real(*p);
        self->OMSetRenderTargets(count, views, depth);
    }
    static void STDMETHODCALLTYPE OMSetBlendState(ID3D11DeviceContext* self, ID3D11BlendState* state,
                                                  const FLOAT factor[4], UINT mask)
    {
        std::string value = Bytes(state) + Bytes(mask);
        if (factor)
            value.append(reinterpret_cast<const char*>(factor), 4 * sizeof(FLOAT));
        NoteOne(self, SlotOf(&ID3D11DeviceContext::OMSetBlendState), value);
        ContextProbe::RealCalls real(*ContextProbe::Of(self));
        self->OMSetBlendState(state, factor, mask);
    }

    static HRESULT STDMETHODCALLTYPE CreateVertexShader(ID3D11Device* self, const void* code, SIZE_T length,
                                                        ID3D11ClassLinkage* linkage, ID3D11VertexShader** shader)
    {
        ContextProbe* p = ContextProbe::OfDevice(self);
        ContextProbe::RealCalls real(*p);
        const HRESULT hr = self->CreateVertexShader(code, length, linkage, shader);
        if (SUCCEEDED(hr) && shader && *shader)
            p->NoteShader(*shader, code, length, false);
        return hr;
    }
    static HRESULT STDMETHODCALLTYPE CreatePixelShader(ID3D11Device* self, const void* code, SIZE_T length,
                                                       ID3D11ClassLinkage* linkage, ID3D11PixelShader** shader)
    {
        ContextProbe* p = ContextProbe::OfDevice(self);
        ContextProbe::RealCalls real(*p);
        const HRESULT hr = self->CreatePixelShader(code, length, linkage, shader);
        if (SUCCEEDED(hr) && shader && *shader)
            p->NoteShader(*shader, code, length, true);
        return hr;
    }
};

ContextProbe::RealCalls::RealCalls(ContextProbe& probe) : probe_(probe)
{
    probe_.SwapIn(false);
}
ContextProbe::RealCalls::~RealCalls()
{
    probe_.SwapIn(true);
}

ContextProbe* ContextProbe::Of(ID3D11DeviceContext* context)
{
    return Contexts().at(context);
}
ContextProbe* ContextProbe::OfDevice(ID3D11Device* device)
{
    return Devices().at(device);
}

void ContextProbe::SwapIn(bool probed)
{
    for (Table* t : {&contextTable_, &deviceTable_})
        if (t->object)
            *static_cast<void**>(t->object) = probed ? static_cast<void*>(t->copy.data()) : t->real;
}

// The copy's slots are thunks: mov rax, &counter; lock inc qword [rax]; mov rax, target; jmp rax.
// RAX carries no argument in the Windows x64 convention, so every method's arguments pass untouched.
bool ContextProbe::CopyTable(void* object, size_t slots, Table& table, uint64_t* counters)
{
    void** real = *static_cast<void***>(object);
    // Only as much as can be read: the slack may reach past the end of the table's memory.
    MEMORY_BASIC_INFORMATION info = {};
    if (!VirtualQuery(real, &info, sizeof info))
        return false;
    const char* end = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
    const size_t readable = static_cast<size_t>(end - reinterpret_cast<const char*>(real)) / sizeof(void*);
    if (slots > readable)
        slots = readable;

    uint8_t* code = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, slots * kThunkBytes, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
    if (!code)
        return false;
    table.real = real;
    table.object = object;
    table.thunks = code;
    table.copy.assign(real, real + slots);
    for (size_t n = 0; n < slots; ++n) {
        uint8_t* t = code + n * kThunkBytes;
        const uint64_t counter = reinterpret_cast<uint64_t>(&counters[n]);
        const uint64_t target = reinterpret_cast<uint64_t>(table.copy[n]);
        const uint8_t bytes[] = {0x48, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x48, 0xFF, 0x00,
                                 0x48, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xE0};
        memcpy(t, bytes, sizeof bytes);
        memcpy(t + 2, &counter, 8);
        memcpy(t + 16, &target, 8);
        table.copy[n] = t;
    }
    FlushInstructionCache(GetCurrentProcess(), code, slots * kThunkBytes);
    return true;
}

// Sends a slot's thunk to `hook` instead of the real method.
template <class Method> static void Hook(Method method, void* hook, uint8_t* thunks)
{
    const uint64_t target = reinterpret_cast<uint64_t>(hook);
    memcpy(thunks + SlotOf(method) * kThunkBytes + 16, &target, 8);
}

bool ContextProbe::Attach(ID3D11Device* device, ID3D11DeviceContext* context)
{
    static const IID* const contextIids[] = {&__uuidof(ID3D11DeviceContext), &__uuidof(ID3D11DeviceContext1),
                                             &__uuidof(ID3D11DeviceContext2), &__uuidof(ID3D11DeviceContext3),
                                             &__uuidof(ID3D11DeviceContext4)};
    static const IID* const deviceIids[] = {&__uuidof(ID3D11Device),  &__uuidof(ID3D11Device1),
                                            &__uuidof(ID3D11Device2), &__uuidof(ID3D11Device3),
                                            &__uuidof(ID3D11Device4), &__uuidof(ID3D11Device5)};
    const size_t contextSlots = MethodsOf(context, contextIids, kContextMethods) + kSlack;
    const size_t deviceSlots = MethodsOf(device, deviceIids, kDeviceMethods) + kSlack;
    counters_.assign(contextSlots, 0);
    deviceCounters_.assign(deviceSlots, 0);

    D3D11_QUERY_DESC qd = {D3D11_QUERY_TIMESTAMP_DISJOINT, 0};
    if (FAILED(device->CreateQuery(&qd, &disjoint_)))
        return false;
    qd.Query = D3D11_QUERY_PIPELINE_STATISTICS;
    if (FAILED(device->CreateQuery(&qd, &statistics_)))
        statistics_.Reset();
    qd.Query = D3D11_QUERY_OCCLUSION;
    if (FAILED(device->CreateQuery(&qd, &occlusion_)))
        occlusion_.Reset();

    if (!CopyTable(context, contextSlots, contextTable_, counters_.data()) ||
        !CopyTable(device, deviceSlots, deviceTable_, deviceCounters_.data())) {
        Detach();
        return false;
    }
    uint8_t* c = static_cast<uint8_t*>(contextTable_.thunks);
#define HOOK(m) Hook(&ID3D11DeviceContext::m, reinterpret_cast<void*>(&ProbeHooks::m), c)
    HOOK(Draw);
    HOOK(DrawInstanced);
    HOOK(ClearRenderTargetView);
    HOOK(VSSetConstantBuffers);
    HOOK(PSSetConstantBuffers);
    HOOK(VSSetShaderResources);
    HOOK(PSSetShaderResources);
    HOOK(PSSetSamplers);
    HOOK(PSSetShader);
    HOOK(VSSetShader);
    HOOK(IASetInputLayout);
    HOOK(IASetPrimitiveTopology);
    HOOK(RSSetState);
    HOOK(RSSetViewports);
    HOOK(OMSetRenderTargets);
    HOOK(OMSetBlendState);
#undef HOOK
    uint8_t* d = static_cast<uint8_t*>(deviceTable_.thunks);
    Hook(&ID3D11Device::CreateVertexShader, reinterpret_cast<void*>(&ProbeHooks::CreateVertexShader), d);
    Hook(&ID3D11Device::CreatePixelShader, reinterpret_cast<void*>(&ProbeHooks::CreatePixelShader), d);

    device_ = device;
    context_ = context;
    Contexts()[context] = this;
    Devices()[device] = this;
    SwapIn(true);
    return true;
}

void ContextProbe::Restore(Table& table)
{
    if (table.object)
        *static_cast<void**>(table.object) = table.real;
    if (table.thunks)
        VirtualFree(table.thunks, 0, MEM_RELEASE);
    table = Table();
}

void ContextProbe::Detach()
{
    Restore(contextTable_);
    Restore(deviceTable_);
    if (context_)
        Contexts().erase(context_);
    if (device_)
        Devices().erase(device_);
    context_ = nullptr;
    device_ = nullptr;
    stamps_.clear();
    disjoint_.Reset();
    statistics_.Reset();
    occlusion_.Reset();
}

void ContextProbe::NoteShader(void* shader, const void* bytecode, size_t length, bool pixel)
{
    ComPtr<ID3D11ShaderReflection> reflection;
    if (FAILED(D3DReflect(bytecode, length, IID_ID3D11ShaderReflection,
                          reinterpret_cast<void**>(reflection.GetAddressOf()))))
        return;
    D3D11_SHADER_DESC desc = {};
    reflection->GetDesc(&desc);
    std::vector<uint32_t> slots;
    for (UINT n = 0; n < desc.BoundResources; ++n) {
        D3D11_SHADER_INPUT_BIND_DESC bind = {};
        if (FAILED(reflection->GetResourceBindingDesc(n, &bind)))
            continue;
        if ((pixel && bind.Type == D3D_SIT_TEXTURE) || (!pixel && bind.Type == D3D_SIT_STRUCTURED))
            slots.push_back(bind.BindPoint);
    }
    shaderSlots_[shader] = slots;
}

// A timestamp that closes the pass before it. Mesa's software rasteriser (under wined3d and under
// DXVK's lavapipe alike) keeps collecting draws into one batch for as long as the render target
// stays the same, and a timestamp inside a batch is written as each tile reaches it, so it reads
// the time of the batch's last tile: a pass drawing into the same target as the pass before would
// be charged to that earlier pass. The flush ends the batch at every timestamp.
void ContextProbe::Stamp()
{
    if (stampsUsed_ == stamps_.size()) {
        D3D11_QUERY_DESC qd = {D3D11_QUERY_TIMESTAMP, 0};
        ComPtr<ID3D11Query> query;
        device_->CreateQuery(&qd, &query);
        stamps_.push_back(query);
    }
    ID3D11Query* query = stamps_[stampsUsed_++].Get();
    if (query)
        context_->End(query);
    context_->Flush();
}

void ContextProbe::BeginFrame(bool timed)
{
    std::fill(counters_.begin(), counters_.end(), 0);
    passes_.clear();
    bound_.clear();
    repeats_ = 0;
    clearedBytes_ = 0;
    stampsUsed_ = 0;
    timed_ = timed;
    inFrame_ = true;
    if (timed) {
        RealCalls real(*this);
        context_->Begin(disjoint_.Get());
        Stamp();
    }
}

void ContextProbe::BeforeDraw()
{
    if (!inFrame_ || timed_)
        return;
    RealCalls real(*this);
    if (statistics_)
        context_->Begin(statistics_.Get());
    if (occlusion_)
        context_->Begin(occlusion_.Get());
}

void ContextProbe::AfterDraw(bool instanced, uint32_t vertices, uint32_t instances)
{
    if (!inFrame_)
        return;
    RealCalls real(*this);
    Pass pass = {};
    pass.instanced = instanced;
    pass.vertices = vertices;
    pass.instances = instances;
    pass.clearedBytes = clearedBytes_;
    pass.fragments = pass.written = -1;
    clearedBytes_ = 0;
    if (timed_) {
        Stamp();
        passes_.push_back(pass);
        return;
    }
    if (statistics_)
        context_->End(statistics_.Get());
    if (occlusion_)
        context_->End(occlusion_.Get());
    D3D11_QUERY_DATA_PIPELINE_STATISTICS stats = {};
    UINT64 samples = 0;
    if (statistics_ && Result(context_, statistics_.Get(), stats))
        pass.fragments = static_cast<int64_t>(stats.PSInvocations);
    if (occlusion_ && Result(context_, occlusion_.Get(), samples))
        pass.written = static_cast<int64_t>(samples);

    ComPtr<ID3D11RenderTargetView> target;
    context_->OMGetRenderTargets(1, &target, nullptr);
    D3D11_TEXTURE2D_DESC td = {};
    if (TextureOf(target.Get(), td)) {
        pass.targetFormat = td.Format;
        pass.targetWidth = td.Width;
        pass.targetHeight = td.Height;
    }
    ComPtr<ID3D11BlendState> blend;
    FLOAT factor[4];
    UINT mask = 0;
    context_->OMGetBlendState(&blend, factor, &mask);
    D3D11_BLEND_DESC bd = {};
    if (blend)
        blend->GetDesc(&bd);
    pass.blend = bd.RenderTarget[0].BlendEnable != FALSE;
    DescribeSources(pass);
    passes_.push_back(pass);
}

// What the bound shaders read: every level of each texture the pixel shader samples, and the
// elements of each structured buffer the vertex shader reads.
void ContextProbe::DescribeSources(Pass& pass)
{
    ComPtr<ID3D11PixelShader> ps;
    context_->PSGetShader(&ps, nullptr, nullptr);
    const auto pixelSlots = shaderSlots_.find(ps.Get());
    if (pixelSlots != shaderSlots_.end())
        for (uint32_t slot : pixelSlots->second) {
            ComPtr<ID3D11ShaderResourceView> view;
            context_->PSGetShaderResources(slot, 1, &view);
            D3D11_TEXTURE2D_DESC td = {};
            if (TextureOf(view.Get(), td))
                pass.sources.push_back({td.Format, td.Width, td.Height, td.MipLevels, AllLevelsBytes(td)});
        }
    ComPtr<ID3D11VertexShader> vs;
    context_->VSGetShader(&vs, nullptr, nullptr);
    const auto vertexSlots = shaderSlots_.find(vs.Get());
    if (vertexSlots != shaderSlots_.end())
        for (uint32_t slot : vertexSlots->second) {
            ComPtr<ID3D11ShaderResourceView> view;
            context_->VSGetShaderResources(slot, 1, &view);
            if (!view)
                continue;
            ComPtr<ID3D11Resource> resource;
            view->GetResource(&resource);
            ComPtr<ID3D11Buffer> buffer;
            if (!resource || FAILED(resource.As(&buffer)))
                continue;
            D3D11_BUFFER_DESC bd = {};
            buffer->GetDesc(&bd);
            const uint64_t elements = pass.instanced ? pass.instances : pass.vertices;
            const uint64_t bytes = bd.StructureByteStride ? elements * bd.StructureByteStride : bd.ByteWidth;
            pass.sources.push_back({DXGI_FORMAT_UNKNOWN, bd.ByteWidth, 1, 1, bytes});
        }
}

void ContextProbe::NoteClear(ID3D11RenderTargetView* view)
{
    D3D11_TEXTURE2D_DESC td = {};
    if (TextureOf(view, td))
        clearedBytes_ += uint64_t(td.Width) * td.Height * BytesPerPixel(td.Format);
}

void ContextProbe::NoteBinding(const std::vector<uint64_t>& keys, const std::vector<std::string>& values)
{
    if (!inFrame_)
        return;
    bool repeat = !keys.empty();
    for (size_t n = 0; n < keys.size(); ++n) {
        const auto found = bound_.find(keys[n]);
        if (found == bound_.end() || found->second != values[n])
            repeat = false;
        bound_[keys[n]] = values[n];
    }
    repeats_ += repeat;
}

void ContextProbe::ForgetShaderResourceBindings()
{
    const size_t ps = SlotOf(&ID3D11DeviceContext::PSSetShaderResources);
    const size_t vs = SlotOf(&ID3D11DeviceContext::VSSetShaderResources);
    for (auto it = bound_.begin(); it != bound_.end();) {
        const size_t method = static_cast<size_t>(it->first >> 16);
        it = (method == ps || method == vs) ? bound_.erase(it) : std::next(it);
    }
}

ContextProbe::Frame ContextProbe::EndFrame()
{
    inFrame_ = false;
    Frame frame;
    // Counted before the probe's own calls below, which go to the real methods anyway.
    for (size_t slot = 0; slot < counters_.size(); ++slot)
        if (counters_[slot]) {
            frame.calls += counters_[slot];
            frame.callsByMethod[MethodName(slot)] += counters_[slot];
        }
    frame.repeats = repeats_;
    frame.passes = passes_;
    if (!timed_)
        return frame;

    RealCalls real(*this);
    Stamp();
    context_->End(disjoint_.Get());
    context_->Flush();
    D3D11_QUERY_DATA_TIMESTAMP_DISJOINT dj = {};
    std::vector<UINT64> t(stampsUsed_);
    bool ok = Result(context_, disjoint_.Get(), dj);
    for (size_t n = 0; ok && n < stampsUsed_; ++n)
        ok = stamps_[n] && Result(context_, stamps_[n].Get(), t[n]);
    if (!ok || dj.Disjoint || dj.Frequency == 0 || stampsUsed_ < 2)
        return frame;
    const double ms = 1000.0 / static_cast<double>(dj.Frequency);
    for (size_t p = 0; p < frame.passes.size(); ++p)
        frame.passes[p].ms = static_cast<double>(t[p + 1] - t[p]) * ms;
    frame.ms = static_cast<double>(t[stampsUsed_ - 1] - t[0]) * ms;
    frame.timed = true;
    return frame;
}
