-- The padlock giving way: golden sparks that spring from the lock (dLocus)
-- and fall, while gActive is 1.
gActive = 0
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(200)
SetTexture("images/journal/magic/mote.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus)
pVelocity:Init(fRange(Vec2(-60, -110), Vec2(60, -30)))
pColor:Init(Color(1, 0.85, 0.45, 1))
pScale:Init(fRange(0.25, 0.55))

pAge:Anim(pAge + fAge())
pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, 260)))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(pColor, fFade(pAge, 1, 700, 0)))
Anim(fExpire(fLess(700, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(90, seconds * 1000)) end
end
