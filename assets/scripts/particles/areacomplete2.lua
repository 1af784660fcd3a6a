-- A hot spot made whole: stars that spring out from its middle (centre
-- dLocus, size dSize) and slow as they fade. Emits while gActive is 1.
pOffset = Allocate(2)
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(200)
SetTexture("images/puzzles/fx/sparkle.png")
SetBlendMode(kBlendAdditiveAlpha)

pOffset:Init(f2dRadius(dSize))
pPosition:Init(dLocus + pOffset * 0.3)
pVelocity:Init(fNormalize(pOffset) * fRange(60, 140))
pScale:Init(fRange(0.4, 0.9))
pColor:Init(Color(1, 1, 0.88, 1))
pAge:Anim(pAge + fAge())
pVelocity:Anim(pVelocity - fTimeScale(pVelocity * 1.2))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Color(1, 1, 0.88, 1), fFade(pAge, 1, 900, 0) * dAlpha))
Anim(fExpire(fLess(900, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(70, seconds * 1000)) end
end
