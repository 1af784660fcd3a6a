#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/TVec.h"
#include "core/foundation/str.h"
#include "core/particles/TParticleCollection.h"
#include "core/render/TVertexSet.h"

namespace VO50 {

class TTexture;

// What a particle system draws through: the members a particle has (a Lua
// text that allocates them), their defaults, and how the live particles
// become geometry. Main thread only.
class TParticleRenderer {
public:
    virtual ~TParticleRenderer() = default;
    // The live particles at the position; capacity is the collection's.
    // Inside a 2D block.
    virtual void Draw(const TVec3* position, float alphaFactor, const TParticleLiveList& live,
                      int capacity) = 0;
    virtual void SetTexture(const std::shared_ptr<TTexture>& texture) = 0;
    // values: four floats.
    virtual void SetOption(const str& name, const float* values) = 0;
    // The first GetFloatsPerParticle floats of every new record.
    virtual const float* GetDefaults() const = 0;
    virtual int GetFloatsPerParticle() const = 0;
    // Lua that allocates the renderer's members, run before every script.
    virtual str GetInitString() const = 0;
};

// Draws every particle as a textured, tinted, scaled and turned quad
// through the renderer's 2D effect. Members, in record order: pPosition (2),
// pUp (2), pScale (1), pColor (4), pFrame (1).
//
// All 2D particle renderers share one vertex array and one index array;
// both only grow (room for twice the particles asked for), the texture
// coordinates and indices are written only when they grow, and the last
// renderer to go frees them. A batch holds at most kMaxQuadsPerBatch quads
// so that 16-bit indices reach every vertex.
//
// With the setting "brokenindexedverts" (read at construction) particles
// go unindexed, six vertices each.
class T2dParticleRenderer : public TParticleRenderer {
public:
    static constexpr int kFloatsPerParticle = 10;
    static constexpr int kMaxQuadsPerBatch = 65535 / 6;

    T2dParticleRenderer();
    ~T2dParticleRenderer() override;
    T2dParticleRenderer(const T2dParticleRenderer&) = delete;
    T2dParticleRenderer& operator=(const T2dParticleRenderer&) = delete;

    void Draw(const TVec3* position, float alphaFactor, const TParticleLiveList& live, int capacity) override;
    void SetTexture(const std::shared_ptr<TTexture>& texture) override;
    // "blendmode": values[0] truncated; other names are ignored.
    void SetOption(const str& name, const float* values) override;
    const float* GetDefaults() const override { return mDefaults; }
    int GetFloatsPerParticle() const override { return kFloatsPerParticle; }
    str GetInitString() const override;

    int GetBlendMode() const { return mBlendMode; }
    TVec2 GetFrameSize() const { return mFrameSize; }
    const std::shared_ptr<TTexture>& GetTexture() const { return mTexture; }
    bool IsUnindexed() const { return mUnindexed; }

    // The shared arrays (tests, benchmarks): vertices they hold room for.
    static int GetVertexCapacity();
    static const T2dVertex* GetVertices();
    static const uint16_t* GetIndices();

    // The four corners of one particle's quad, in the order (-,-) (+,-)
    // (-,+) (+,+), with the record's colour scaled by the alpha factor.
    static void WriteQuad(const float* record, const TVec3& origin, const TVec2& frameSize, float alphaFactor,
                          T2dVertex out[4]);

private:
    void EnsureBuffers(int capacity);
    void DrawBatch(int quads);

    int32_t mBlendMode = 0;
    TVec2 mFrameSize{1.0f, 1.0f};
    float mDefaults[kFloatsPerParticle] = {0, 0, 0, -1, 1, 1, 1, 1, 1, 0};
    std::shared_ptr<TTexture> mTexture;
    bool mUnindexed = false;
};

}  // namespace VO50
