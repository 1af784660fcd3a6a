-- What every flying magic leaves besides its own colour: fine golden dust
-- behind its head (dLocus) that drifts down as it fades. Emits while
-- gActive is 1.
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(200)
SetTexture("images/puzzles/fx/mote.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus + f2dRadius(3))
pVelocity:Init(fRange(Vec2(-10, -6), Vec2(10, 14)))
pScale:Init(fRange(0.2, 0.5))
pColor:Init(Color(1, 0.92, 0.62, 1))
pAge:Anim(pAge + fAge())
pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, 30)))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Color(1, 0.92, 0.62, 1), fFade(pAge, 0.8, 900, 0)))
Anim(fExpire(fLess(900, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(90, seconds * 1000)) end
end
