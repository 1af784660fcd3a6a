-- A hot spot made whole: warm gold light over the spot (centre dLocus,
-- size dSize) that floats up and fades. Emits while gActive is 1.
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(300)
SetTexture("images/puzzles/fx/mote.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus + f2dRadius(dSize))
pVelocity:Init(fRange(Vec2(-10, -50), Vec2(10, -20)))
pScale:Init(fRange(0.5, 1.2))
pColor:Init(Color(1, 0.9, 0.6, 1))
pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Color(1, 0.9, 0.6, 1), fFade(pAge, 0, 250, 0.9, 1300, 0) * dAlpha))
Anim(fExpire(fLess(1300, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(120, seconds * 1000)) end
end
