-- A held magic's sparks: bright glints of its colour (dParColor) thrown
-- out from the pointer, slowing as they fade, no farther than the knot's
-- light reaches (magicheld.lua). Emits while gActive is 1.
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(80)
SetTexture("images/puzzles/fx/sparkle.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(f2dRadius(4))
pVelocity:Init(f2dRadius(30))
pScale:Init(fRange(0.3, 0.6))
pColor:Init(fAlpha(dParColor, 1))
pAge:Anim(pAge + fAge())
pVelocity:Anim(pVelocity - fTimeScale(pVelocity * 1.5))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(dParColor, fFade(pAge, 1, 600, 0)))
Anim(fExpire(fLess(600, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(24, seconds * 1000)) end
end
