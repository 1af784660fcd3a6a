-- A found item on its way to the HUD: a tail of golden glints behind it
-- (its place at dLocus). Emits while gActive is 1.
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(200)
SetTexture("images/puzzles/fx/sparkle.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus + f2dRadius(10))
pVelocity:Init(f2dRadius(20))
pScale:Init(fRange(0.3, 0.8))
pColor:Init(Color(1, 0.93, 0.62, 1))
pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Color(1, 0.93, 0.62, 1), fFade(pAge, 1, 600, 0)))
Anim(fExpire(fLess(600, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(120, seconds * 1000)) end
end
