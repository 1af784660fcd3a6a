-- The burst round a tutorial's dialog as it unrolls: golden dust puffs out
-- from the dialog's centre (dLocus) while gActive is 1 and fades with the
-- dialog (dAlpha).
gActive = 0
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(240)
SetTexture("images/journal/magic/mote.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus + fRange(Vec2(-150, -50), Vec2(150, 50)))
pVelocity:Init(f2dRotation(fRange(0, 6.2832)) * fRange(8, 40))
pColor:Init(Color(1, 0.86, 0.5, 1))
pScale:Init(fRange(0.25, 0.6))

pAge:Anim(pAge + fAge())
pVelocity:Anim(pVelocity - fTimeScale(pVelocity * 0.8))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(pColor, fFade(pAge, 0, 150, 1, 800, 0) * dAlpha))
Anim(fExpire(fLess(800, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(120, seconds * 1000)) end
end
