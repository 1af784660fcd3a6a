/*
 * Wraps another graphics device so that a test can see which state changes, draws and clears came
 * through, and in what order. Those calls go through the private Pass, which writes a text entry
 * and then either returns a result planted in failNext or runs the call on the wrapped device.
 * Queries, resource creation, presenting and resetting go straight to the wrapped device, leave no
 * entry and ignore failNext. No device state is kept here, so the getters report what the wrapped
 * device holds. Count searches the entries, with Rs and RsAny building the text for render states.
 */
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/host/gpu/GpuDevice.h"

namespace VO50::test {

// A device that passes every call to another one and keeps a log of the
// state calls that reach it, so tests can see which calls the back end
// makes. A failure can be injected for the next call of a given name.
class RecordingDevice final : public gpu::GpuDevice {
public:
    // Only a reference is kept: the inner device must outlive this one, which never frees it.
    explicit RecordingDevice(gpu::GpuDevice& inner) : mInner(inner) {}

    // "RS:<state number>=<value>", "TSS:<stage>:<type>=<value>", "SS:...",
    // "SetTexture:<stage>", "LightEnable:<i>=<0|1>", "SetLight:<i>",
    // "SetMaterial", "SetTransform:<type>", "SetViewport", "SetScissorRect",
    // "SetRenderTarget", "SetVertexFormat", "SetToonProgram:<0|1>", "Draw",
    // "DrawIndexed", "Clear".
    std::vector<std::string> calls;
    // Name (the part before ':' or '=') -> result of its next call.
    std::map<std::string, gpu::Result> failNext;

    // Matches by prefix, so the punctuation matters: "Draw" also counts "DrawIndexed:2", while
    // "Draw:" counts only the plain draws. An empty prefix counts every entry.
    size_t Count(const std::string& prefix) const {
        size_t n = 0;
        // A search from the end limited to position 0 can match only at the start, so each entry
        // adds 1 or 0.
        for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }
    // SetRenderState logs with this same function, so a text built here equals the entry exactly.
    // As a prefix for Count it also matches longer values: "RS:7=1" is the start of "RS:7=10".
    static std::string Rs(gpu::RenderState s, uint32_t v) {
        return "RS:" + std::to_string(static_cast<int>(s)) + "=" + std::to_string(v);
    }
    // The closing "=" ends the state number, so "RS:7=" finds any value of state 7 but not
    // "RS:70=1".
    static std::string RsAny(gpu::RenderState s) { return "RS:" + std::to_string(static_cast<int>(s)) + "="; }

    void SetEventListener(gpu::DeviceEventListener l) override { mInner.SetEventListener(std::move(l)); }
    const gpu::Caps& GetCaps() const override { return mInner.GetCaps(); }
    std::string GetAdapterDescription() const override { return mInner.GetAdapterDescription(); }
    bool CheckTextureFormat(gpu::Format f, uint32_t u) const override {
        return mInner.CheckTextureFormat(f, u);
    }
    gpu::Result TestCooperativeLevel() const override { return mInner.TestCooperativeLevel(); }
    bool IsLost() const override { return mInner.IsLost(); }
    void SimulateDeviceLoss() override { mInner.SimulateDeviceLoss(); }
    // Leaves calls and failNext as they are, so entries from before and after a reset stay in one
    // list.
    gpu::Result Reset() override { return mInner.Reset(); }
    void GetBackBufferSize(uint32_t& w, uint32_t& h) const override { mInner.GetBackBufferSize(w, h); }
    gpu::Result ResizeBackBuffer(uint32_t w, uint32_t h) override { return mInner.ResizeBackBuffer(w, h); }
    // The texture handed out is the inner device's own, with no wrapper around it. It can go back
    // in through SetTexture or SetRenderTarget unchanged, and calls made on the texture itself are
    // not logged.
    gpu::Result CreateTexture(uint32_t w, uint32_t h, uint32_t l, uint32_t u, gpu::Format f, gpu::Pool p,
                              std::unique_ptr<gpu::GpuTexture>& out) override {
        return mInner.CreateTexture(w, h, l, u, f, p, out);
    }
    gpu::Result CreateCubeTexture(uint32_t e, uint32_t l, uint32_t u, gpu::Format f, gpu::Pool p,
                                  std::unique_ptr<gpu::GpuTexture>& out) override {
        return mInner.CreateCubeTexture(e, l, u, f, p, out);
    }
    gpu::Result GetRenderTargetData(gpu::GpuTexture& rt, gpu::GpuTexture& d) override {
        return mInner.GetRenderTargetData(rt, d);
    }
    gpu::Result BeginScene() override {
        return Pass("BeginScene", [&] { return mInner.BeginScene(); });
    }
    gpu::Result EndScene() override {
        return Pass("EndScene", [&] { return mInner.EndScene(); });
    }
    // Does not go through Pass, so an entry for "Present" in failNext has no effect and stays in
    // the map.
    gpu::Result Present() override { return mInner.Present(); }
    gpu::Result Clear(uint32_t f, uint32_t c, float z, uint32_t s) override {
        return Pass("Clear", [&] { return mInner.Clear(f, c, z, s); });
    }
    gpu::Result ReadBackBuffer(std::vector<uint32_t>& p, uint32_t& w, uint32_t& h) override {
        return mInner.ReadBackBuffer(p, w, h);
    }
    gpu::Result SetRenderTarget(gpu::GpuTexture* t) override {
        return Pass("SetRenderTarget", [&] { return mInner.SetRenderTarget(t); });
    }
    gpu::GpuTexture* GetRenderTarget() const override { return mInner.GetRenderTarget(); }
    gpu::Result SetViewport(const gpu::Viewport& v) override {
        return Pass("SetViewport", [&] { return mInner.SetViewport(v); });
    }
    gpu::Viewport GetViewport() const override { return mInner.GetViewport(); }
    gpu::Result SetScissorRect(const gpu::Rect& r) override {
        return Pass("SetScissorRect", [&] { return mInner.SetScissorRect(r); });
    }
    gpu::Rect GetScissorRect() const override { return mInner.GetScissorRect(); }
    // A failure planted under "RS" hits the next render state call, whichever state it sets. The
    // inner device is then not called, and GetRenderState still gives the old value.
    gpu::Result SetRenderState(gpu::RenderState s, uint32_t v) override {
        return Pass(Rs(s, v), [&] { return mInner.SetRenderState(s, v); });
    }
    uint32_t GetRenderState(gpu::RenderState s) const override { return mInner.GetRenderState(s); }
    // Stage 0, type 1 and value 4 give "TSS:0:1=4". The name ends at the first ':', so failNext
    // knows this call as "TSS", for any stage or type.
    gpu::Result SetTextureStageState(uint32_t st, gpu::TextureStageState t, uint32_t v) override {
        return Pass(
            "TSS:" + std::to_string(st) + ":" + std::to_string(static_cast<int>(t)) + "=" + std::to_string(v),
            [&] { return mInner.SetTextureStageState(st, t, v); });
    }
    uint32_t GetTextureStageState(uint32_t st, gpu::TextureStageState t) const override {
        return mInner.GetTextureStageState(st, t);
    }
    gpu::Result SetSamplerState(uint32_t s, gpu::SamplerState t, uint32_t v) override {
        return Pass(
            "SS:" + std::to_string(s) + ":" + std::to_string(static_cast<int>(t)) + "=" + std::to_string(v),
            [&] { return mInner.SetSamplerState(s, t, v); });
    }
    uint32_t GetSamplerState(uint32_t s, gpu::SamplerState t) const override {
        return mInner.GetSamplerState(s, t);
    }
    // Binding a texture and unbinding with null leave the same entry; GetTexture tells them apart.
    gpu::Result SetTexture(uint32_t st, gpu::GpuTexture* t) override {
        return Pass("SetTexture:" + std::to_string(st), [&] { return mInner.SetTexture(st, t); });
    }
    gpu::GpuTexture* GetTexture(uint32_t st) const override { return mInner.GetTexture(st); }
    gpu::Result SetTransform(gpu::TransformType t, const gpu::Matrix& m) override {
        return Pass("SetTransform:" + std::to_string(static_cast<int>(t)),
                    [&] { return mInner.SetTransform(t, m); });
    }
    gpu::Result GetTransform(gpu::TransformType t, gpu::Matrix& m) const override {
        return mInner.GetTransform(t, m);
    }
    gpu::Result SetLight(uint32_t i, const gpu::Light& l) override {
        return Pass("SetLight:" + std::to_string(i), [&] { return mInner.SetLight(i, l); });
    }
    gpu::Result GetLight(uint32_t i, gpu::Light& l) const override { return mInner.GetLight(i, l); }
    gpu::Result LightEnable(uint32_t i, bool e) override {
        return Pass("LightEnable:" + std::to_string(i) + "=" + (e ? "1" : "0"),
                    [&] { return mInner.LightEnable(i, e); });
    }
    gpu::Result SetMaterial(const gpu::Material& m) override {
        return Pass("SetMaterial", [&] { return mInner.SetMaterial(m); });
    }
    gpu::Result GetMaterial(gpu::Material& m) const override { return mInner.GetMaterial(m); }
    gpu::Result SetVertexFormat(gpu::VertexFormat f) override {
        return Pass("SetVertexFormat", [&] { return mInner.SetVertexFormat(f); });
    }
    gpu::VertexFormat GetVertexFormat() const override { return mInner.GetVertexFormat(); }
    // The digit tells only whether constants were passed: 0 stands for null. Their contents are
    // not logged.
    gpu::Result SetToonProgram(const gpu::ToonConstants* c) override {
        return Pass(std::string("SetToonProgram:") + (c ? "1" : "0"),
                    [&] { return mInner.SetToonProgram(c); });
    }
    bool GetToonProgram(gpu::ToonConstants* out) const override { return mInner.GetToonProgram(out); }
    // The entry ends in n, so a call with n = 2 logs "Draw:2", and failNext finds it under "Draw".
    gpu::Result DrawPrimitiveUP(gpu::PrimitiveType t, uint32_t n, const void* v, uint32_t s) override {
        return Pass("Draw:" + std::to_string(n), [&] { return mInner.DrawPrimitiveUP(t, n, v, s); });
    }
    gpu::Result DrawIndexedPrimitiveUP(gpu::PrimitiveType t, uint32_t mi, uint32_t vc, uint32_t n,
                                       const uint16_t* i, const void* v, uint32_t s) override {
        return Pass("DrawIndexed:" + std::to_string(n),
                    [&] { return mInner.DrawIndexedPrimitiveUP(t, mi, vc, n, i, v, s); });
    }
    gpu::Result SetCursorProperties(uint32_t x, uint32_t y, gpu::GpuTexture& t) override {
        return Pass("SetCursorProperties", [&] { return mInner.SetCursorProperties(x, y, t); });
    }
    void ResetCursor() override { mInner.ResetCursor(); }
    bool ShowCursor(bool show) override { return mInner.ShowCursor(show); }
    void SetCursorPosition(int32_t x, int32_t y) override { mInner.SetCursorPosition(x, y); }
    void GetCursorPosition(int32_t& x, int32_t& y) const override { mInner.GetCursorPosition(x, y); }
    gpu::Result QueryResourceStats(gpu::ResourceStats& s) override { return mInner.QueryResourceStats(s); }

private:
    // Runs fn before returning, if at all, so the callers' lambdas may capture their arguments by
    // reference.
    template <class Fn>
    gpu::Result Pass(const std::string& call, Fn&& fn) {
        // Logged before the failure check, so a call that is made to fail still counts as made.
        calls.push_back(call);
        // Cuts at the first ':' or '='. With neither, as in "Clear", find_first_of gives npos and
        // substr keeps the whole text.
        const std::string name = call.substr(0, call.find_first_of(":="));
        auto it = failNext.find(name);
        if (it != failNext.end()) {
            // The result is copied out first because erase invalidates the iterator. Erasing makes
            // the failure happen once: the next call of that name reaches the inner device again.
            gpu::Result r = it->second;
            failNext.erase(it);
            return r;
        }
        return fn();
    }

    gpu::GpuDevice& mInner;
};

}  // namespace VO50::test
